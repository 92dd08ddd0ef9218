/*
 * Turns a document's volumes into delimited lines and passes them on to a file, the clipboard or a
 * spreadsheet. rows() builds the lines: the three exports hand it to ExportTable as a callback
 * that is given the delimiter, while table() calls it directly with a comma. The settings are read
 * once, in the constructor, and the setters override them for later calls. exportToCsv() needs a
 * file name stored by selectFileName() beforehand.
 */
#include "output/VolumeExport.h"

#include "output/CsvFileChoice.h"
#include "output/ExportTable.h"
#include "output/SpreadsheetWriter.h"

#include "document/VolumeManager.h"
#include "results/VolumeAttributes.h"
#include "settings/FKSettings.h"
#include "saving/SaveTexts.h"
#include "widgets/ApplicationWindow.h"
#include "widgets/Dialogs.h"

#include "system/Exception.h"
#include "volumes/Volume.h"

#include <QDir>

#include <algorithm>

VolumeExport::VolumeExport(const QString& documentName, VolumeManager* manager)
    : mDocumentName(documentName), mManager(manager)
{
    FKSettings settings;
    mWithTitles = settings.exportColumnHeaders();
    mVolumeRows = settings.volumeTableOrientation();
}

VolumeExport::~VolumeExport() = default;

bool VolumeExport::selectFileName(const QString& fileName)
{
    return selectCsvFileName(fileName, mManager ? mManager->document() : nullptr, mDocumentName, mFileName);
}

QStringList VolumeExport::rows(const QString& delimiter, bool& header)
{
    const VolumeAttributes attributes(mManager);
    const QStringList titles = attributes.columnTitles();
    const QList<int> columns = mColumns.isEmpty() ? VolumeAttributes::displayedColumns() : mColumns;
    // True only when a line of column titles is written. In the other layout each title leads its
    // own line, so there is no title line to announce.
    header = mVolumeRows && mWithTitles;

    QList<OstrelNative::Volume> volumes = mManager ? mManager->volumes() : QList<OstrelNative::Volume>();
    // Sorts the local list by volume number; being stable, it keeps volumes that share a number in
    // the order the manager gave them.
    std::stable_sort(volumes.begin(), volumes.end(), [](const OstrelNative::Volume& a, const OstrelNative::Volume& b) {
        return a.number() < b.number();
    });

    auto cell = [&](const OstrelNative::Volume& volume, int column) {
        // A label or a kind is text whatever it holds ("1.000", "0.005").
        if (column == VolumeAttributes::VolumeLabel || column == VolumeAttributes::VolumeType)
            return ExportTable::quoteText(attributes.valueText(mManager, volume, column));
        if (mRawValues)
            return ExportTable::quoteValue(attributes.attributeValue(mManager, volume, column));
        return ExportTable::quoteValue(attributes.valueText(mManager, volume, column));
    };

    QStringList lines;
    int nameDelimiters = 0;
    if (mVolumeRows) {
        if (mWithTitles) {
            QStringList line;
            // The column number is the index into the titles; value() gives an empty title for a
            // number outside the list instead of failing.
            for (int column : columns)
                line.append(ExportTable::quoteText(titles.value(column)));
            lines.append(line.join(delimiter));
        }
        for (const OstrelNative::Volume& volume : volumes) {
            QStringList line;
            for (int column : columns)
                line.append(cell(volume, column));
            lines.append(line.join(delimiter));
        }
        // Counts the delimiters that follow the document name: with three columns and a comma the
        // name line reads name,,, and in the other layout four volumes give five commas.
        nameDelimiters = columns.size();
    } else {
        for (int column : columns) {
            QStringList line;
            for (const OstrelNative::Volume& volume : volumes)
                line.append(cell(volume, column));
            QString text = line.join(delimiter);
            if (mWithTitles)
                text.prepend(ExportTable::quoteText(titles.value(column)) + delimiter);
            lines.append(text);
        }
        nameDelimiters = volumes.size() + 1;
    }
    // Added last, once the layout has set the number of delimiters, and so it stands above the
    // title line. An unnamed document gets no such line.
    if (!mDocumentName.isEmpty())
        lines.prepend(ExportTable::quoteText(mDocumentName) + delimiter.repeated(nameDelimiters));
    return lines;
}

bool VolumeExport::exportToCsv()
{
    if (mFileName.isEmpty())
        return false;
    const QString shown = QDir::toNativeSeparators(mFileName);
    // Failure arrives in two ways: a false result, with its reason in cause, or an exception from
    // building or writing the lines. Each ends in one message and a false return, so no exception
    // leaves this method.
    try {
        QString cause;
        if (ExportTable().exportToFile([this](const QString& d, bool& h) { return rows(d, h); }, mFileName, &cause))
            return true;
        Dialogs::warning(theApplicationWindow, tr("Error"),
                         withCause(tr("Unable to export to '%1'.").arg(shown), cause));
    } catch (const OstrelNative::Exception& error) {
        Dialogs::warning(theApplicationWindow, tr("Error"),
                         tr("Unable to export to '%1'.\n%2").arg(shown, error.message()));
    } catch (...) {
        Dialogs::warning(theApplicationWindow, tr("Error"), tr("Unable to export to '%1'.").arg(shown));
    }
    return false;
}

int VolumeExport::exportToExcel(QWidget* parent)
{
    const int result =
        ExportTable().exportToExcel([this](const QString& d, bool& h) { return rows(d, h); }, true, mDocumentName,
                                    parent ? parent : theApplicationWindow);
    // A workbook the desktop could not open was offered for saving already.
    if (result != 0 && result != SpreadsheetWriter::kOpenFailed)
        Dialogs::warning(parent ? parent : theApplicationWindow, tr("Error"),
                         tr("Unable to open spreadsheet.\nCode: [%1]").arg(result));
    // kOpenFailed brings no message here but still reaches the caller, who must not take it for
    // success.
    return result;
}

void VolumeExport::copyToClipboard()
{
    ExportTable().copyToClipboard([this](const QString& d, bool& h) { return rows(d, h); });
}

QStringList VolumeExport::table(const QList<int>& columns)
{
    // The columns stay stored, so later exports from this object use them too; an empty list goes
    // back to the displayed columns.
    mColumns = columns;
    bool header = false;
    return rows(QStringLiteral(","), header);
}
