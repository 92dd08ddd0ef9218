// The program's preferences: one getter and one setter per key, the preference
// records stored in their own groups, and the writing of every missing default
// at start-up. Create one as a local, use it and let it go; its destruction puts
// what it wrote on disk.
#pragma once

#include "settings/AnnotationSettings.h"
#include "settings/ColorSettings.h"
#include "settings/ProtocolPrefSettings.h"
#include "settings/Settings.h"
#include "settings/TableColumns.h"

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QStringList>
#include <QVariantList>

// The decimals per column that the lane-and-band table and the volume table
// start with, and use for columns beyond a shorter stored list. An index
// outside the table gives -1.
int defaultLaneBandPrecision(int column);
int defaultVolumePrecision(int column);

class FKSettings : public Settings
{
public:
    FKSettings();
    ~FKSettings() override;

    // Writes every key that neither store holds yet; run once at start-up.
    void initDefaults();
    void initSystemDefaults();
    void initUserDefaults();

    // Imager
    // The default imager in effect: the machine-wide file's, or one this
    // process chose or holds back; 0 where there is none. Where the file is
    // not known (systemFilesRead()), the file's is not among them.
    int defaultImager() const;
    // The same as the store holds it: none where it holds none, and a value
    // that is no type as it stands.
    QVariant defaultImagerValue() const;
    // The default imager a start takes where the machine-wide file holds
    // none.
    int startDefaultImager() const;
    void setDefaultImager(int imagerType);
    // Written only where the machine-wide file, read again at the write,
    // holds no default imager.
    void setDefaultImagerWhereMissing(int imagerType);
    bool brannocBusyWaitDuringReadout() const;
    uint brannocReadoutTimeout() const;

    // The number that LUMISTO_DEV_MODE must hold to switch developer mode on;
    // machine-wide, so an administrator can change it.
    int developerCode() const;

    // Main
    QRect mainGeometry() const;
    void setMainGeometry(const QRect& geometry);
    QRect laneProfileGeometry() const;
    void setLaneProfileGeometry(const QRect& geometry);
    QRect stdCurveGeometry() const;
    void setStdCurveGeometry(const QRect& geometry);
    bool showQuickGuidePage() const;
    void setShowQuickGuidePage(bool show);
    QString diskLastOpenDir() const;
    void setDiskLastOpenDir(const QString& folder);
    QString diskLastSaveDir() const;
    void setDiskLastSaveDir(const QString& folder);
    QStringList recentFileList() const;
    void setRecentFileList(const QStringList& files);
    QStringList recentProtocolList() const;
    void setRecentProtocolList(const QStringList& files);
    bool logTransformDistribution() const;
    void setLogTransformDistribution(bool on);
    int manualLaneDetectionCount() const;
    void setManualLaneDetectionCount(int count);
    bool showExportAnalysisWarning() const;
    void setShowExportAnalysisWarning(bool show);
    bool showPrinterPaperSizeWarning() const;
    void setShowPrinterPaperSizeWarning(bool show);
    QString lastImportDir() const;
    void setLastImportDir(const QString& folder);

    // Imaging
    bool showAlignmentGrid() const;
    void setShowAlignmentGrid(bool show);

    // PrintPreview
    QRect printPreviewGeometry() const;
    void setPrintPreviewGeometry(const QRect& geometry);

    // LaneBandTable
    QList<int> laneBandTablePrecision();
    void setLaneBandTablePrecision(const QList<int>& precision);
    QVariantList laneBandTableColumnsNotDisplayed() const;
    void setLaneBandTableColumnsNotDisplayed(const QVariantList& columns);
    bool laneBandTableOrientation() const;
    void setLaneBandTableOrientation(bool on);
    bool exportLaneHeaders() const;
    void setExportLaneHeaders(bool on);
    bool exportShowSelected() const;
    void setExportShowSelected(bool on);

    // VolumeTable
    QList<int> volumeTablePrecision();
    void setVolumeTablePrecision(const QList<int>& precision);
    QVariantList volumeTableColumnsNotDisplayed() const;
    void setVolumeTableColumnsNotDisplayed(const QVariantList& columns);
    bool volumeTableOrientation() const;
    void setVolumeTableOrientation(bool on);

    // DataTable
    QString exportDelimiter() const;
    void setExportDelimiter(const QString& delimiter);
    bool exportColumnHeaders() const;
    void setExportColumnHeaders(bool on);

    // LaneProfileWindow
    bool laneProfileLocalScaling() const;
    void setLaneProfileLocalScaling(bool on);
    bool includeLaneBackground() const;
    void setIncludeLaneBackground(bool on);
    int laneProfileBandAttribute() const;
    void setLaneProfileBandAttribute(int attribute);
    void setLaneProfileLastView(float zoom, float panPosition);

    // StandardCurveWindow
    bool logYAxis() const;
    void setLogYAxis(bool on);

    // The root folder of the lane-detection test harness has no stored
    // setting: the getter is always empty (the harness then works in the
    // folder the program was started in) and the setter keeps nothing.
    QString ldtImageRootPath() const;
    void setLdtImageRootPath(const QString& folder);

    // Preference records.
    ColorSettings colorSettings();
    AnnotationSettings annotationSettings();
    void setAnnotationSettings(const AnnotationSettings& settings);
    ProtocolPrefSettings protocolPrefSettings();

private:
    QList<int> readPrecision(const QString& group);
    void writePrecision(const QString& group, const QList<int>& precision);
    void writePrecision(const QString& group, const QString& array, const QList<int>& precision);
};
