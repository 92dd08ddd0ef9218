#include "output/SpreadsheetWriter.h"

#include "output/CSVTokenizer.h"
#include "output/DesktopOpener.h"
#include "settings/DataFolders.h"
#include "settings/FKSettings.h"
#include "settings/ProductName.h"
#include "saving/GuardedSaveFile.h"
#include "saving/SaveTexts.h"
#include "system/FileNumbers.h"
#include "widgets/ApplicationWindow.h"
#include "widgets/Dialogs.h"
#include "widgets/TypedNumber.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// The opening program reads the workbook after writeRows returned, at a time
// nobody tells us; the folders go when the program ends.
std::vector<std::unique_ptr<QTemporaryDir>>& writtenWorkbookFolders()
{
    static std::vector<std::unique_ptr<QTemporaryDir>> folders;
    return folders;
}

// Exactly a number as the table shows it: the user's notation, read strictly.
bool numberOf(const QString& text, double* value)
{
    // Spaces around a number are not the table's.
    if (text.trimmed() != text)
        return false;
    const TypedReading reading = readInUsersNotation(text);
    *value = reading.value;
    return reading.ok;
}

// Closes a workbook that was not closed by the normal path.
struct WorkbookCloser
{
    void operator()(lxw_workbook* workbook) const { workbook_close(workbook); }
};

} // namespace

int SpreadsheetWriter::writeWorkbook(const QStringList& lines, const QString& path)
{
    // The workbook library prints its numbers with the C library; the file
    // format knows only the C locale's notation.
    const OstrelNative::FileNumberScope fileNumbers;
    const CSVTokenizer table(lines, QLatin1Char(','));
    const int rows = table.rowCount();
    int columns = table.columnCount();
    if (excelVersion() <= 11 && columns > 256)
        columns = 256;
    if (rows > kMaxRows || columns > kMaxColumns)
        return kTableTooLarge;

    const QByteArray fileName = QFile::encodeName(path);
    lxw_workbook* workbook = workbook_new(fileName.constData());
    if (!workbook)
        return LXW_ERROR_MEMORY_MALLOC_FAILED;
    std::unique_ptr<lxw_workbook, WorkbookCloser> owner(workbook);
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    if (!sheet)
        return LXW_ERROR_MEMORY_MALLOC_FAILED;
    for (int r = 0; r < rows; ++r) {
        // Short lines leave their last cells empty; cells beyond the first
        // line's width are dropped.
        const QStringList& cells = table.row(r);
        const int count = qMin(columns, static_cast<int>(cells.size()));
        for (int c = 0; c < count; ++c) {
            const bool marked = cells.at(c).startsWith(textMark());
            const QString text = marked ? cells.at(c).mid(1) : cells.at(c);
            if (text.isEmpty())
                continue;
            double number = 0.0;
            lxw_error error;
            if (!marked && numberOf(text, &number))
                error = worksheet_write_number(sheet, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), number,
                                               nullptr);
            else
                error = worksheet_write_string(sheet, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c),
                                               text.toUtf8().constData(), nullptr);
            if (error != LXW_NO_ERROR)
                return error;
        }
    }
    return workbook_close(owner.release());
}

int SpreadsheetWriter::writeRows(const QStringList& lines, const QString& name, QWidget* parent)
{
    // A temporary path that does not exist reads as empty, which would put
    // the folder in the working folder.
    const QString temporary = QDir::tempPath();
    if (temporary.isEmpty())
        return LXW_ERROR_CREATING_XLSX_FILE;
    auto folder = std::make_unique<QTemporaryDir>(QDir(temporary).filePath(QStringLiteral("lumisto-XXXXXX")));
    if (!folder->isValid())
        return LXW_ERROR_CREATING_XLSX_FILE;
    const QString path = folder->filePath(QStringLiteral("Table.xlsx"));
    const int error = writeWorkbook(lines, path);
    if (error != 0)
        return error;
    writtenWorkbookFolders().push_back(std::move(folder));
    // An opener that gives up after the wait has still left the workbook with
    // nobody: the offer comes then (over the main window if the parent went).
    const QPointer<QWidget> guardedParent(parent);
    const bool handedOver =
        DesktopOpener::open(path, [path, name, guardedParent] {
            offerToSave(path, name, guardedParent, NotShown::ProgramEnded);
        });
    if (handedOver)
        return 0;
    return offerToSave(path, name, parent, NotShown::NoProgram) ? 0 : kOpenFailed;
}

bool SpreadsheetWriter::offerToSave(const QString& path, const QString& name, QWidget* parent, NotShown why)
{
    QWidget* boxParent = parent ? parent : theApplicationWindow;
    const QString text = why == NotShown::NoProgram
        ? QCoreApplication::translate("SpreadsheetWriter",
                                      "The spreadsheet was written, but no program on this computer opens "
                                      "spreadsheet files (.xlsx).\n\nDo you want to save the spreadsheet file?")
        : QCoreApplication::translate("SpreadsheetWriter",
                                      "The spreadsheet was written, but the program that was to show it ended "
                                      "without showing it.\n\nDo you want to save the spreadsheet file?");
    const auto answer =
        Dialogs::question(boxParent, productName(), text, QMessageBox::Save | QMessageBox::Cancel, QMessageBox::Save);
    if (answer != QMessageBox::Save)
        return false;
    QFile workbook(path);
    if (!workbook.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = workbook.readAll();
    workbook.close();

    const QString folder = nearestExistingDir(FKSettings().diskLastSaveDir());
    const QString stem = name.isEmpty() ? QStringLiteral("Table") : name;
    QString proposal = QDir(folder).absoluteFilePath(stem + QStringLiteral(".xlsx"));
    for (;;) {
        const QString chosen = Dialogs::getSaveFileName(
            boxParent, QCoreApplication::translate("SpreadsheetWriter", "Save Spreadsheet"), proposal,
            QCoreApplication::translate("SpreadsheetWriter", "Excel Workbook (*.xlsx)"));
        if (chosen.isEmpty())
            return false;
        const QFileInfo target(chosen);
        const QString shown = QDir::toNativeSeparators(target.absoluteFilePath());
        // The copy replaces a file of that name only when it is whole.
        GuardedSaveFile copy(target.absoluteFilePath());
        if (copy.open(QIODevice::WriteOnly) && writeToSaveFile(copy, bytes) && commitSaveFile(copy)) {
            FKSettings().setDiskLastSaveDir(target.absolutePath());
            Dialogs::information(boxParent, productName(),
                                 QCoreApplication::translate("SpreadsheetWriter", "The spreadsheet was saved to '%1'.")
                                     .arg(shown));
            return true;
        }
        Dialogs::warning(
            boxParent, productName(),
            withCause(QCoreApplication::translate("SpreadsheetWriter", "Unable to save '%1'.").arg(shown),
                      saveFileFailure(copy)));
        proposal = target.absoluteFilePath();
    }
}

bool spreadsheetExportAvailable()
{
    return true;
}

int excelVersion()
{
    return 16;
}
