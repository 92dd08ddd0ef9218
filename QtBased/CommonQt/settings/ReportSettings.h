// What the image report of a scan document holds: which pictures, information
// blocks and tables, which lanes get lane tables, and which columns of the two
// analysis tables are left out. Stored in the user group "Report".
#pragma once

#include <QString>
#include <QVariantList>

class Settings;

class ReportSettings
{
public:
    ReportSettings();
    virtual ~ReportSettings();

    ReportSettings(const ReportSettings&) = default;
    ReportSettings& operator=(const ReportSettings&) = default;

    void load(const Settings& settings);
    // With shown (what a dialog showed), only the fields that differ from
    // it are written.
    void save(Settings& settings, const ReportSettings* shown = nullptr) const;
    // Writes the default of every key the stores do not hold yet.
    void writeDefaults(Settings& settings) const;

    // The column numbers the report shows, in increasing order: 0 to 8 of the
    // lane-and-band table and 0 to 13 of the volume table, less those listed as
    // not shown (as numbers or as their decimal text).
    QVariantList shownBandColumns() const;
    QVariantList shownVolumeColumns() const;

    bool showGelImage = true;
    bool showLanesBands = true;
    bool showAnnotations = true;
    bool showVolumes = true;
    bool showAcquisitionInfo = true;
    bool showImageInfo = true;
    bool showNotes = true;
    bool showAnalysisSettings = true;
    bool showAnalysisTable = true;
    bool showVolumeTable = true;
    bool showAllLaneTables = true;
    bool showOneLanePerPage = false;
    QString laneTables;
    bool showLaneProfile = true;
    bool showLaneAnalysisSettings = true;
    QVariantList notShownBandColumns;
    QVariantList notShownVolumeColumns;
};
