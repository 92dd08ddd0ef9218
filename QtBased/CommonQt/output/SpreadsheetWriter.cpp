#include "output/SpreadsheetWriter.h"

#include "output/CSVTokenizer.h"
#include "output/DesktopOpener.h"
#include "settings/DataFolders.h"
#include "settings/FKSettings.h"
#include "settings/RememberedFolder.h"
#include "settings/ProductName.h"
#include "saving/Descriptor.h"
#include "saving/FileLock.h"
#include "saving/GuardedSaveFile.h"
#include "saving/Leftovers.h"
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

#include <fcntl.h>
#include <sys/file.h>

namespace {

// The workbooks' folders are named so, and each holds a lock file that its
// process keeps locked while it lives: a folder of the pattern whose lock
// anyone can take was left by a process that is gone.
const char kWorkbookFolderPrefix[] = "lumisto-xlsx-";
constexpr int kWorkbookFolderRandom = 6;
constexpr int kWorkbookFolderTries = 4;

bool isWorkbookFolderName(const QByteArray& name)
{
    if (!name.startsWith(kWorkbookFolderPrefix)
        || name.size() != int(sizeof(kWorkbookFolderPrefix)) - 1 + kWorkbookFolderRandom)
        return false;
    for (int i = int(sizeof(kWorkbookFolderPrefix)) - 1; i < name.size(); ++i) {
        const char c = name.at(i);
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// A workbook's folder with the lock that marks it as this process's.
struct WorkbookFolder
{
    std::unique_ptr<QTemporaryDir> folder;
    UniqueFd lock;
};

// The opening program reads the workbook after writeRows returned, at a time
// nobody tells us; the folders go when the program ends, and those of a
// program that was killed at its next start.
std::vector<WorkbookFolder>& writtenWorkbookFolders()
{
    static std::vector<WorkbookFolder> folders;
    return folders;
}

// A new folder in the temporary folder, locked. A clean-up of another
// process may find the folder before its lock file is made and take it
// away, making the lock file itself: another folder is made then.
bool makeWorkbookFolder(const QString& temporary, WorkbookFolder* made)
{
    const QString pattern = QDir(temporary).filePath(QString::fromLatin1(kWorkbookFolderPrefix)
                                                     + QString(kWorkbookFolderRandom, QLatin1Char('X')));
    for (int i = 0; i < kWorkbookFolderTries; ++i) {
        auto folder = std::make_unique<QTemporaryDir>(pattern);
        if (!folder->isValid())
            return false;
        const UniqueFd held(::open(QFile::encodeName(folder->path()).constData(),
                                   O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!held.valid())
            continue;
        // Read and write: a lock over NFS needs both.
        UniqueFd lock(
            ::openat(held.get(), kFolderLockName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!lock.valid() || lockFile(lock.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        made->folder = std::move(folder);
        made->lock = std::move(lock);
        return true;
    }
    return false;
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
    WorkbookFolder folder;
    if (!makeWorkbookFolder(temporary, &folder))
        return LXW_ERROR_CREATING_XLSX_FILE;
    const QString path = folder.folder->filePath(QStringLiteral("Table.xlsx"));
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

void SpreadsheetWriter::removeLeftoverFolders()
{
    const QString temporary = QDir::tempPath();
    if (temporary.isEmpty())
        return;
    const UniqueFd folder(
        ::open(QFile::encodeName(temporary).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid())
        return;
    // Only this user's folders of the pattern whose lock nobody holds go.
    for (const QByteArray& name : entriesOf(folder.get())) {
        if (isWorkbookFolderName(name))
            removeIfUnheld(folder.get(), name, Leftover::Folder);
    }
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

    const QString folder = nearestExistingDir(diskLastSaveFolder());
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
