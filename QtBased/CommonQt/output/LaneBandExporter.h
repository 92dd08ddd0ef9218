// Turns the lanes and bands of a document into the lines of the lane-and-band
// table: lanes side by side (a group of columns per lane, a line per band
// position) or stacked (a line per band, lane after lane). Every cell that
// holds text is quoted, so a delimiter in a name or label stays in its cell.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

class BandAttributes;
class QWidget;

namespace OstrelNative {
class Band;
class Lane;
}

class LaneBandExporter
{
public:
    explicit LaneBandExporter(const QString& documentName);
    virtual ~LaneBandExporter();

    // Side by side the lanes have group headers above their columns; stacked
    // they have row labels in front of their first lines.
    void setHeaderLists(const QStringList& groupHeaders, const QStringList& rowLabels);
    // Does nothing without lanes. The columns are the table's displayed ones.
    void configure(const QStringList& columnTitles, bool sideBySide,
                   const std::vector<const OstrelNative::Lane*>& lanes);

    // The table's lines with the given delimiter; sets the flag when a titles
    // line is written.
    QStringList rows(const QString& delimiter, bool& header);
    // The lines with "," for the report: a non-empty column list replaces the
    // columns; the raw-values choice holds for this call only.
    QStringList tableRows(const QList<int>& columns, bool rawValues);

    // cause: why the file could not be written, as ExportTable::exportToFile.
    bool exportToFile(const QString& fileName, QString* cause = nullptr);
    int exportToExcel(bool ignoreColumnLimit, QWidget* parent = nullptr);
    void copyToClipboard();

private:
    QString titlesLine(const QString& delimiter) const;
    QStringList laneRows(const BandAttributes& attributes, const OstrelNative::Lane& lane,
                         const QString& groupHeader, const QString& rowLabel, const QString& delimiter) const;
    QStringList headerLines(const QString& groupHeader, const QString& delimiter) const;
    QString cellText(const BandAttributes& attributes, const OstrelNative::Band& band, int column) const;
    QStringList mergeBlocks(const QList<QStringList>& blocks, bool stacked, const QString& delimiter) const;

    QString mDocumentName;
    bool mSideBySide = true;
    QString mTitlesLine;
    QStringList mColumnTitles;
    QStringList mGroupHeaders;
    QStringList mRowLabels;
    std::vector<const OstrelNative::Lane*> mLanes;
    QList<int> mColumns;
    int mBandRowsPerLane = 0;
    bool mRawValues = true;
};
