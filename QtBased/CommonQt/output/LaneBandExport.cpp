/*
 * Turns the lanes of one document into a table and sends it to a file, the clipboard, a
 * spreadsheet or a caller that wants its lines. Each command makes its own LaneBandExporter, gives
 * it headers, then columns and lanes, and lets it write, so no table state passes from one command
 * to the next. Only the file name is kept, which is why selectFileName has to come before
 * exportToCsv.
 */
#include "output/LaneBandExport.h"

#include "output/CsvFileChoice.h"
#include "output/ExportTable.h"
#include "output/LaneBandExporter.h"
#include "output/SpreadsheetWriter.h"

#include "document/LaneAndBandManager.h"
#include "results/BandAttributes.h"
#include "settings/FKSettings.h"
#include "saving/SaveTexts.h"
#include "widgets/ApplicationWindow.h"
#include "widgets/Dialogs.h"

#include "model/Lane.h"
#include "model/LaneFrame.h"
#include "system/Exception.h"

#include <QDir>

LaneBandExport::LaneBandExport(const QString& documentName, bool sideBySide, LaneAndBandManager* manager)
    : mDocumentName(documentName), mSideBySide(sideBySide), mManager(manager)
{
}

LaneBandExport::~LaneBandExport() = default;

bool LaneBandExport::selectFileName(const QString& fileName)
{
    return selectCsvFileName(fileName, mManager ? mManager->document() : nullptr, mDocumentName, mFileName);
}

// Goes through the frames in the manager's order and the lanes in each frame's order. laneHeaders
// walks the same list, so header i belongs to lane i. The pointers are borrowed from the frames
// and must not be kept beyond them. Without a manager the list is empty.
std::vector<const OstrelNative::Lane*> LaneBandExport::lanes() const
{
    std::vector<const OstrelNative::Lane*> all;
    for (int i = 0; mManager && i < mManager->laneFrameCount(); ++i) {
        if (const OstrelNative::LaneFrame* frame = mManager->laneFrame(i)) {
            for (const auto& lane : frame->lanes())
                all.push_back(lane.get());
        }
    }
    return all;
}

QStringList LaneBandExport::laneHeaders() const
{
    QStringList headers;
    for (const OstrelNative::Lane* lane : lanes()) {
        QString header = tr("Lane %1").arg(lane->number());
        const QString name = QString::fromStdWString(lane->name());
        if (!name.isEmpty())
            header += QStringLiteral(" - ") + name;
        headers.append(header);
    }
    return headers;
}

void LaneBandExport::prepareColumns(LaneBandExporter& exporter, bool withTitles,
                                    const std::vector<const OstrelNative::Lane*>& lanes) const
{
    // An empty title list is what makes the exporter leave out the titles line.
    const QStringList titles = withTitles ? BandAttributes(mManager).columnTitles() : QStringList();
    exporter.configure(titles, mSideBySide, lanes);
}

// The same labels go to one of two places: side by side they stand above each lane's block of
// columns, stacked they stand before the lane's first band row. With the setting off both lists
// are empty and neither appears.
void LaneBandExport::prepare(LaneBandExporter& exporter) const
{
    FKSettings settings;
    const QStringList labels = settings.exportLaneHeaders() ? laneHeaders() : QStringList();
    if (mSideBySide)
        exporter.setHeaderLists(labels, QStringList());
    else
        exporter.setHeaderLists(QStringList(), labels);
    prepareColumns(exporter, settings.exportColumnHeaders(), lanes());
}

// An unknown frame or lane leaves the list empty. configure then returns without taking anything
// over, and the table has no lane rows.
void LaneBandExport::prepareLane(LaneBandExporter& exporter, int laneFrameId, int laneId, bool withTitles) const
{
    std::vector<const OstrelNative::Lane*> one;
    const OstrelNative::LaneFrame* frame = mManager ? mManager->findLaneFrame(laneFrameId) : nullptr;
    if (const OstrelNative::Lane* lane = frame ? frame->lane(laneId) : nullptr)
        one.push_back(lane);
    exporter.setHeaderLists(laneHeaders(), QStringList());
    prepareColumns(exporter, withTitles, one);
}

void LaneBandExport::exportToCsv()
{
    if (mFileName.isEmpty())
        return;
    const QString shown = QDir::toNativeSeparators(mFileName);
    // Failure comes in two ways, as false with a possible cause or as an exception. Both end in a
    // warning that names the file.
    try {
        LaneBandExporter exporter(mDocumentName);
        prepare(exporter);
        QString cause;
        if (exporter.exportToFile(mFileName, &cause))
            return;
        Dialogs::warning(theApplicationWindow, tr("Error"),
                         withCause(tr("Unable to export to '%1'.").arg(shown), cause));
    } catch (const OstrelNative::Exception& error) {
        Dialogs::warning(theApplicationWindow, tr("Error"),
                         tr("Unable to export to '%1'.\n%2").arg(shown, error.message()));
    } catch (...) {
        Dialogs::warning(theApplicationWindow, tr("Error"), tr("Unable to export to '%1'.").arg(shown));
    }
}

void LaneBandExport::copyToClipboard()
{
    LaneBandExporter exporter(mDocumentName);
    prepare(exporter);
    exporter.copyToClipboard();
}

void LaneBandExport::exportToExcel(QWidget* parent)
{
    QWidget* boxParent = parent ? parent : theApplicationWindow;
    LaneBandExporter exporter(mDocumentName);
    prepare(exporter);
    // Up to version 11 the first run respects the column limit, and a Yes to the question repeats
    // it with the limit ignored. Above 11 the limit is ignored from the start, so the question
    // never comes up.
    const bool ignoreLimit = excelVersion() > 11;
    int result = exporter.exportToExcel(ignoreLimit, boxParent);
    if (result == ExportTable::kColumnLimitExceeded && !ignoreLimit) {
        const auto answer = Dialogs::warning(
            boxParent, tr("Continue With Export?"),
            tr("Data contains more than 256 columns, which is more than some spreadsheets will accept.\n"
               "Some data may be missing from the export.\n\nProceed anyway?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        if (answer != QMessageBox::Yes)
            return;
        result = exporter.exportToExcel(true, boxParent);
    }
    // A workbook the desktop could not open was offered for saving already.
    if (result != 0 && result != SpreadsheetWriter::kOpenFailed)
        Dialogs::warning(boxParent, tr("Error"), tr("Unable to open spreadsheet.\nCode: [%1]").arg(result));
}

// A non-empty column list replaces the displayed columns that configure set; an empty one keeps
// them.
QStringList LaneBandExport::laneTable(int laneFrameId, int laneId, const QList<int>& columns, bool withTitles)
{
    LaneBandExporter exporter(mDocumentName);
    prepareLane(exporter, laneFrameId, laneId, withTitles);
    return exporter.tableRows(columns, false);
}
