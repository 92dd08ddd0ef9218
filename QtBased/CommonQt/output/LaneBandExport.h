// The lane-and-band table export commands of one document: to a CSV file, to
// the clipboard and to a spreadsheet, with their messages; and the lines of
// one lane's table for the report.
#pragma once

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

class LaneAndBandManager;
class LaneBandExporter;
class QWidget;

namespace OstrelNative {
class Lane;
}

class LaneBandExport
{
    Q_DECLARE_TR_FUNCTIONS(LaneBandExport)

public:
    LaneBandExport(const QString& documentName, bool sideBySide, LaneAndBandManager* manager);
    virtual ~LaneBandExport();

    // A non-empty name is taken as the file and false returned; an empty one
    // shows the save dialog and returns whether a file was chosen.
    bool selectFileName(const QString& fileName = QString());
    const QString& fileName() const { return mFileName; }
    // Writes the chosen file; tells the user when it could not be written.
    void exportToCsv();
    void copyToClipboard();
    // Opens the table as a new spreadsheet; tells the user when that failed.
    void exportToExcel(QWidget* parent = nullptr);
    // One lane's lines with display texts, for the report.
    QStringList laneTable(int laneFrameId, int laneId, const QList<int>& columns, bool withTitles);

    // "Lane n", with " - " and the lane's name when it has one, for every lane.
    QStringList laneHeaders() const;

private:
    std::vector<const OstrelNative::Lane*> lanes() const;
    void prepare(LaneBandExporter& exporter) const;
    void prepareLane(LaneBandExporter& exporter, int laneFrameId, int laneId, bool withTitles) const;
    void prepareColumns(LaneBandExporter& exporter, bool withTitles,
                        const std::vector<const OstrelNative::Lane*>& lanes) const;

    QString mFileName;
    QString mDocumentName;
    bool mSideBySide;
    LaneAndBandManager* mManager;
};
