#include "FileIO.h"

#include "FileChangedException.h"
#include "FileManager.h"
#include "saving/PathAnswers.h"
#include "ProtocolIO.h"
#include "QtImageRead.h"
#include "ScanDataItemIO.h"
#include "TIFFImageWriter.h"
#include "document/UndoStack.h"
#include "settings/DeveloperMode.h"
#include "document/ScanDataItem.h"
#include "settings/DataFolders.h"
#include "settings/FKSettings.h"
#include "settings/RememberedFolder.h"
#include "settings/ProductName.h"
#include "settings/SettingsTransaction.h"
#include "widgets/ApplicationWindow.h"
#include "widgets/Dialogs.h"
#include "widgets/ProgressDialog.h"
#include "output/ExportVerificationDialog.h"
#include "protocols/ProtocolSettings.h"
#include "protocols/ui/ProtocolWindow.h"
#include "saving/Descriptor.h"
#include "saving/FileVersion.h"
#include "saving/SaveTexts.h"
#include "saving/UnfinishedSaves.h"

#include "system/Exception.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QPointer>
#include <QProgressDialog>
#include <QUrl>

#include <algorithm>
#include <exception>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kMaxRecentFiles = 10;

// The wait cursor for the length of a read or a write.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Inside a catch block: the message of what the reader or writer threw. The
// library's exceptions do not derive from std::exception, and one reader
// throws a bare text; anything else has no message to show.
QString caughtMessage()
{
    try {
        throw;
    } catch (const OstrelNative::Exception& error) {
        return error.message();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (const QString& text) {
        return text;
    } catch (...) {
        return QString();
    }
}

// The file's name with the first number from 2 up that no file in its folder
// has yet: "gel.scn" becomes "gel (2).scn", or "gel (3).scn" where that is
// taken. What a save under another name proposes, never the file's own name.
QString firstFreeNumberedName(const QString& path)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    const QString stem = info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
    const QDir folder = info.dir();
    // A folder of thousands of numbered copies is left to the user to name.
    constexpr int kMostTries = 10000;
    for (int number = 2; number < kMostTries; ++number) {
        const QString candidate = folder.filePath(QStringLiteral("%1 (%2)%3").arg(stem).arg(number).arg(suffix));
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
    return folder.path();
}

// The cause (what the reader or writer threw) is the second part; a failure
// without a message leaves it empty.
void showSaveFailure(QWidget* parent, const QString& name, const QString& message)
{
    Dialogs::warning(parent, QCoreApplication::translate("FileIO", "Error"),
                     QCoreApplication::translate("FileIO", "Unable to save '%1'.\n%2").arg(name, message));
}

void showOpenFailure(QWidget* parent, const QString& path, const QString& message)
{
    const QString file = QDir::toNativeSeparators(path);
    Dialogs::warning(parent, QCoreApplication::translate("FileIO", "Error"),
                     message.isEmpty()
                         ? QCoreApplication::translate("FileIO", "Unable to open file.\n\n%1").arg(file)
                         : QCoreApplication::translate("FileIO", "Unable to open '%1'.\n%2").arg(file, message));
}

// A path that holds no file of a kind the program reads (none at all, say).
void showUnreadable(QWidget* parent, const QString& path)
{
    Dialogs::warning(parent, QCoreApplication::translate("FileIO", "Error"),
                     QCoreApplication::translate("FileIO", "Unable to read file.\n\n%1").arg(QDir::toNativeSeparators(path)));
}

// Whether a file is at the path; if not, the user is told so, or where the
// system would not say (a folder on the way the user may not search, say),
// the system's cause: such a file may well be there.
bool isThereOrTell(QWidget* parent, const QString& path)
{
    struct stat info;
    const bool looked = ::stat(QFile::encodeName(path).constData(), &info) == 0;
    const int error = errno;
    if (looked && S_ISREG(info.st_mode))
        return true;
    if (looked || error == ENOENT || error == ENOTDIR) {
        showUnreadable(parent, path);
    } else {
        showOpenFailure(parent, path, causeOf(error));
    }
    return false;
}

// What a dropped file's content makes of it, read off the window's thread:
// its kind, or -1 where it may not be read (its name judges it then).
int droppedFileKind(const QString& path)
{
    const UniqueFd file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    return file.valid() ? sniffFileKind(path) : -1;
}

// The looks at dropped files: a few threads for however many files are
// dropped (a process's threads are finite), and one look per file however
// often a drag from a share that hangs passes over the window.
constexpr int kDropLookThreads = 4;

PathAnswers& dropAnswers()
{
    static PathAnswers answers(nullptr, droppedFileKind, kDropLookThreads);
    return answers;
}

// Whether the program opens a file of this name: for a file whose content
// cannot be read in time. A developer opens any image the toolkit reads,
// whatever its name.
bool openedByName(const QString& path, bool developer)
{
    const QStringList opened{scanFileExtension(), protocolFileExtension(), QStringLiteral("drs"),
                             QStringLiteral("drg")};
    return developer || opened.contains(QFileInfo(path).suffix(), Qt::CaseInsensitive);
}

// Whether the file can be read at all; if not, the user is told the system's
// cause (no permission, a share gone) before any reader guesses from what it
// could not read what kind of file it is.
bool canReadOrTell(QWidget* parent, const QString& path)
{
    const UniqueFd file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.valid())
        return true;
    showOpenFailure(parent, path, causeOf(errno));
    return false;
}

} // namespace

bool isReadOnlyFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.exists() && !(info.permissions() & QFileDevice::WriteOwner);
}

FileIO::FileIO(ApplicationWindow* window, FileManager* manager, QObject* parent)
    : QObject(parent), mWindow(window), mManager(manager), mPathAnswers(new PathAnswers(this))
{
    // A recent file on a share that did not answer in time was listed; its
    // late answer may take it off.
    connect(mPathAnswers, &PathAnswers::answered, this, &FileIO::recentFilesChanged);
    connect(mPathAnswers, &PathAnswers::answered, this, &FileIO::recentProtocolsChanged);
}

FileIO::~FileIO() = default;

QString FileIO::scanFileFilter()
{
    return tr("Lumisto Image (*.%1)").arg(scanFileExtension());
}

QString FileIO::openFileFilter(int kinds, bool developer)
{
    const QString scn = scanFileExtension();
    const QString ptl = protocolFileExtension();
    const QString drs = QStringLiteral("drs");
    const QString drg = QStringLiteral("drg");
    const QString tif = QStringLiteral("tif");
    const bool tiff = developer && (kinds & FileKindTiff);
    const bool flat = developer && (kinds & FileKindFlatFieldDat);
    const bool image = developer && (kinds & FileKindOtherImage);
    QStringList filters;
    if ((kinds & FileKindScan) &&
        (kinds & (FileKindProtocol | FileKindTiff | FileKindLegacyScan | FileKindFlatFieldDat))) {
        QString supported = tr("Supported Files (");
        if (kinds & FileKindProtocol)
            supported += QStringLiteral("*.%1 *.%2").arg(scn, ptl);
        if (kinds & FileKindLegacyScan)
            supported += QStringLiteral(" *.%1 *.%2").arg(drs, drg);
        if (tiff)
            supported += QStringLiteral(" *.%1").arg(tif);
        if (flat)
            supported += QStringLiteral(" *.DAT");
        if (image)
            supported += QStringLiteral(" %1").arg(qtImageFileFilter());
        filters << supported + QLatin1Char(')');
    }
    if ((kinds & FileKindScan) && (kinds & FileKindProtocol))
        filters << tr("Lumisto Documents (*.%1 *.%2)").arg(scn, ptl);
    if (kinds & FileKindScan)
        filters << tr("Image Files (*.%1)").arg(scn);
    if (kinds & FileKindProtocol)
        filters << tr("Protocol (*.%1)").arg(ptl);
    if (kinds & FileKindLegacyScan)
        filters << tr("Dovra Files (*.%1 *.%2)").arg(drs, drg);
    if (tiff)
        filters << tr("Tiff Files (*.%1)").arg(tif);
    if (flat)
        filters << tr("Flat Files (*.DAT)");
    if (image)
        filters << tr("QImage Files (%1)").arg(qtImageFileFilter());
    filters << tr("All Files (*.*)");
    return filters.join(QStringLiteral(";;"));
}

void FileIO::openFiles()
{
    const bool developer = developerMode();
    const int kinds = developer ? (FileKindScan | FileKindProtocol | FileKindTiff | FileKindLegacyScan |
                                   FileKindFlatFieldDat | FileKindOtherImage)
                                : (FileKindScan | FileKindProtocol | FileKindLegacyScan);
    showOpenDialog(kinds);
}

bool FileIO::showOpenDialog(int kinds)
{
    // It starts in the folder of the last file opened, in this run or an
    // earlier one, while that folder answers as itself on its medium: the
    // dialog reads it on this thread, and a share that left behind its empty
    // mount point is not the folder it held.
    const RememberedFolder last = diskLastOpenFolder();
    const QString folder =
        answeringFolder({{last.folder, last.medium}, {personalDir(), {}}, {QDir::homePath(), {}}});
    const QStringList paths =
        Dialogs::getOpenFileNames(mWindow, tr("Open"), folder, openFileFilter(kinds, developerMode()));
    if (paths.isEmpty())
        return false;
    return openFiles(paths);
}

bool FileIO::openFiles(const QStringList& paths)
{
    const int count = paths.size();
    // Several files may take a while: the user sees which one opens and may
    // leave the rest. Between two files the window goes on working.
    QPointer<QProgressDialog> progress;
    if (count >= 2) {
        progress = new QProgressDialog(QString(), tr("Cancel"), 0, count, mWindow);
        progress->setMinimumWidth(400);
        progress->setMinimumDuration(0);
        progress->show();
    }
    int opened = 0;
    for (int i = 0; i < count; ++i) {
        const QString& path = paths.at(i);
        if (progress) {
            progress->setLabelText(tr("Opening %1").arg(QFileInfo(path).completeBaseName()));
            progress->setValue(i);
        }
        if (openFile(path))
            ++opened;
        if (progress) {
            QCoreApplication::processEvents();
            if (progress->wasCanceled())
                break;
        }
    }
    delete progress;
    return opened == count;
}

QStringList FileIO::droppedFiles(const QMimeData* data)
{
    QStringList dropped;
    if (data) {
        for (const QUrl& url : data->urls()) {
            const QString path = url.toLocalFile();
            if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')))
                dropped.append(path);
        }
    }
    // A drag only passes over the window: a file of a share that hangs
    // would hold it (and the drag) for as long, so it is judged by its name.
    QVector<PathAnswers::Detail> details;
    const QVector<PathAnswers::Answer> answers =
        dropAnswers().look(dropped, PathAnswers::kBound, nullptr, &details);
    const bool developer = developerMode();
    QStringList paths;
    for (int i = 0; i < dropped.size(); ++i) {
        const QString& path = dropped.at(i);
        const int error = details.at(i).error;
        const int kind = details.at(i).contentKind;
        bool taken = false;
        switch (answers.at(i)) {
        case PathAnswers::Answer::File:
            // One that may not be read is taken whatever its name: its open
            // tells the user why.
            taken = kind != FileKindUnknown;
            break;
        case PathAnswers::Answer::Missing:
            // Gone (or no file), or hidden in a folder the user may not
            // search: the open tells the latter, whatever the file's name.
            taken = error != 0 && error != ENOENT && error != ENOTDIR;
            break;
        case PathAnswers::Answer::NotAnswered:
            taken = openedByName(path, developer);
            break;
        case PathAnswers::Answer::Folder:
            break;
        }
        if (taken)
            paths.append(path);
    }
    return paths;
}

bool FileIO::openDroppedFiles(const QMimeData* data, bool checkOnly)
{
    const QStringList paths = droppedFiles(data);
    if (checkOnly)
        return !paths.isEmpty();
    // As File › Open opens them: a file that is gone, may not be read or is
    // of no kind the program reads is told, with the system's cause.
    openFiles(paths);
    return true;
}

void FileIO::rememberOpenFolder(const QString& folder)
{
    FKSettings().setDiskLastOpenDir(folder);
}

bool FileIO::openFile(const QString& path, bool quiet)
{
    const QFileInfo info(path);
    if (!isThereOrTell(mWindow, path))
        return false;
    if (!canReadOrTell(mWindow, path))
        return false;
    const int kind = sniffFileKind(path);
    // A file already open is shown, never read twice (its window holds what
    // was read), and nothing about it is asked; the user is told why no
    // second window opens.
    if (kind == FileKindScan) {
        if (ScanDataItem* open = mManager->findDocument(path)) {
            mWindow->findDocumentWindow(open);
            if (!quiet)
                Dialogs::warning(mWindow, tr("Warning"),
                                 tr("File already open.\n\n%1").arg(QDir::toNativeSeparators(path)));
            return true;
        }
    }
    // A protocol's open asks itself.
    bool keptOpened = false;
    if (kind != FileKindProtocol && offerKeptVersion(path, &keptOpened))
        return keptOpened;
    switch (kind) {
    case FileKindScan:
        break;
    case FileKindLegacyScan:
    case FileKindTiff:
    case FileKindFlatFieldDat:
    case FileKindOtherImage:
        return importFile(path, kind);
    case FileKindProtocol:
        return openProtocolFile(path) != nullptr;
    default:
        showUnreadable(mWindow, path);
        return false;
    }
    ScanDataItem* document = nullptr;
    try {
        WaitCursor wait;
        document = mManager->openDocument(path);
    } catch (...) {
        showOpenFailure(mWindow, path, caughtMessage());
        return false;
    }
    if (document->channelCount() == 0) {
        mManager->closeDocument(document);
        Dialogs::warning(mWindow, productName(), tr("%1 holds no image.").arg(QDir::toNativeSeparators(path)));
        return false;
    }
    rememberOpenFolder(info.absolutePath());
    mWindow->createDocumentWindow(document, isReadOnlyFile(path), false);
    addRecentFile(info.absoluteFilePath());
    const QStringList notes = document->takeOpenNotes();
    if (!notes.isEmpty()) {
        Dialogs::warning(mWindow, productName(),
                         tr("%1 was opened without what could not be read:\n\n%2")
                             .arg(QDir::toNativeSeparators(path), notes.join(QLatin1Char('\n'))));
    }
    return true;
}

bool FileIO::importFile(const QString& path, int kind)
{
    if (path.isEmpty())
        return false;
    if (isPathOpen(path)) {
        Dialogs::warning(mWindow, tr("Warning"), tr("File already open.\n\n%1").arg(QDir::toNativeSeparators(path)));
        return false;
    }
    const bool developer = developerMode();
    ScanDataItem* document = nullptr;
    try {
        WaitCursor wait;
        if (kind == FileKindLegacyScan)
            document = mManager->importLegacyScan(path);
        else if (developer && kind == FileKindTiff)
            document = mManager->importTiff(path);
        else if (developer && kind == FileKindFlatFieldDat)
            document = mManager->importFlatFieldDat(path);
        else if (developer && kind == FileKindOtherImage)
            document = mManager->importImageFile(path);
    } catch (...) {
        showOpenFailure(mWindow, path, caughtMessage());
        return false;
    }
    if (!document)
        return false;
    // The content is not in a scan file yet: the window shows it as modified
    // and closing asks to save it.
    document->undoStack()->setBaseUnsaved(true);
    mWindow->createDocumentWindow(document, false, false);
    // Its file was just read there: the folder answers.
    rememberOpenFolder(QFileInfo(path).absolutePath());
    return true;
}

bool FileIO::saveDocument(ScanDataItem* document)
{
    if (!document)
        return false;
    // A file the user marked read-only is not written over: it is saved
    // under another name.
    if (document->isNew() || document->filePath().isEmpty() || isReadOnlyFile(document->filePath()))
        return saveDocumentAs(document);
    const QString folder = QFileInfo(document->filePath()).absolutePath();
    return saveOverKnownFile(
        mWindow, document->filePath(), document->fileVersion(),
        [&](const FileVersion& replaces) { return writeDocument(document, document->name(), folder, false, replaces); },
        [&] { return saveDocumentAs(document, true); });
}

bool FileIO::saveOverKnownFile(QWidget* parent, const QString& path, const FileVersion& known,
                               const std::function<bool(const FileVersion&)>& write,
                               const std::function<bool()>& saveAs)
{
    FileVersion replaces = known;
    bool changedMeanwhile = false;
    for (;;) {
        switch (askIfChangedOnDisk(parent, path, replaces, changedMeanwhile)) {
        case ChangedFile::Cancel:
            return false;
        case ChangedFile::SaveAs:
            return saveAs();
        default:
            break;
        }
        try {
            return write(replaces);
        } catch (const FileChangedException&) {
            // Someone's save landed while this one was written; nothing was
            // replaced, and the user is asked about it as about any other.
            changedMeanwhile = true;
        }
    }
}

FileIO::ChangedFile FileIO::askIfChangedOnDisk(QWidget* parent, const QString& path, FileVersion& known,
                                               bool changedMeanwhile)
{
    // A file that was never read or written here, or that is gone, holds no
    // change that a save could lose; one whose bytes are those known holds
    // none either, whatever became of its mode, owner, links or numbers.
    if (!known.isKnown())
        return ChangedFile::Unchanged;
    FileVersion now;
    const KnownContent found = compareWithKnown(path, known, &now);
    if (found == KnownContent::Gone)
        return ChangedFile::Unchanged;
    // A save that found the file changed is asked about even where it holds
    // the known bytes again by now.
    if (found == KnownContent::Same && !changedMeanwhile) {
        known = now;
        return ChangedFile::Unchanged;
    }
    // The version the question is about, taken before it is shown: Yes
    // replaces this one only, and a save that lands while the question is on
    // screen fails the write and is asked about in turn. Its bytes are read
    // where they were not yet; a file that cannot be read is known by its
    // identity, and is this version as long as that stays.
    FileVersion shown = now;
    if (!shown.hasDigest()) {
        const FileVersion read = FileVersion::withContentAt(path);
        if (read.isKnown() && read.hasDigest())
            shown = read;
    }
    const auto answer = Dialogs::question(
        parent, tr("Save"),
        tr("%1 was changed on disk since it was opened or last saved here, perhaps by another user.\n\n"
           "Yes replaces it with this version, and the other changes are lost.\n"
           "No saves this version under another name.\n"
           "Cancel saves nothing.")
            .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel);
    switch (answer) {
    case QMessageBox::Yes:
        known = shown;
        return ChangedFile::Overwrite;
    case QMessageBox::No:
        return ChangedFile::SaveAs;
    default:
        return ChangedFile::Cancel;
    }
}

bool FileIO::saveDocumentAs(ScanDataItem* document, bool otherName)
{
    if (!document)
        return false;
    const QString extension = scanFileExtension();
    // The document's folder, or for a document without a file the last save
    // folder. The dialog reads the folder it starts in on this thread: one on
    // a share that does not answer would hold the window before the user
    // could choose another place. The document's folder is proposed only on
    // its own medium: a share that left behind its empty mount point is not
    // there, and a name typed there would land on the disk below it.
    QString folder = documentStartFolder(document->fileDirectory(), document->fileMedium(), diskLastSaveFolder());
    QString proposal = confinedFilePath(folder.isEmpty() ? QDir::homePath() : folder,
                                        document->name() + QLatin1Char('.') + extension);
    if (otherName && !proposal.isEmpty())
        proposal = firstFreeNumberedName(proposal);
    const QString chosen = Dialogs::getSaveFileName(mWindow, tr("Save File"), proposal, scanFileFilter());
    if (chosen.isEmpty())
        return false;
    // The dialog has given the name its extension.
    QFileInfo info(chosen);
    const QString name = info.completeBaseName();
    folder = info.absolutePath();
    const QString written = confinedFilePath(folder, name + QLatin1Char('.') + extension);
    if (!isValidFileName(name) || written.isEmpty()) {
        Dialogs::warning(mWindow, productName(), tr("\"%1\" is not a valid file name.").arg(name));
        return false;
    }
    info = QFileInfo(written);
    ScanDataItem* holder = mManager->findDocument(written);
    if (holder && holder != document) {
        // Another open document reads its pixels from that file.
        Dialogs::warning(mWindow, productName(),
                         tr("%1 is open in another window. Close it first or choose another name.")
                             .arg(QDir::toNativeSeparators(info.absoluteFilePath())));
        return false;
    }
    // The dialog asked about the file it returned; a scan written under
    // another name ("gel.SCN" is written as "gel.scn") asks again.
    if (!holder && info != QFileInfo(chosen) && info.exists()) {
        const auto answer = Dialogs::question(
            mWindow, tr("Save As"),
            tr("%1 already exists.\nDo you want to replace it?").arg(QDir::toNativeSeparators(info.absoluteFilePath())),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return false;
    }
    return writeDocument(document, name, folder, true, FileVersion());
}

bool FileIO::writeDocument(ScanDataItem* document, const QString& name, const QString& folder, bool saveAs,
                           const FileVersion& replaces)
{
    if (mBeforeSave)
        mBeforeSave(document);
    const QString previousName = document->name();
    try {
        WaitCursor wait;
        if (saveAs)
            mManager->saveDocumentAs(document, name, folder, false);
        else
            mManager->saveDocument(document, false, replaces);
    } catch (const FileChangedException&) {
        document->setName(previousName);
        throw;
    } catch (...) {
        document->setName(previousName);
        showSaveFailure(mWindow, name, caughtMessage());
        return false;
    }
    document->clearModified();
    {
        // The folder and the recent list reach the settings file in one
        // write. Every later save and export dialog starts in the folder of
        // a Save As.
        const SettingsTransaction settings;
        if (saveAs)
            FKSettings().setDiskLastSaveDir(folder);
        addRecentFile(document->filePath());
    }
    emit documentSaved(document);
    return true;
}

bool FileIO::saveDocumentToFile(ScanDataItem* document, const QString& name, const QString& folder)
{
    if (!document)
        return false;
    const QString previousName = document->name();
    try {
        if (samImageFileName(folder, name).isEmpty())
            throw OstrelNative::Exception(tr("\"%1\" is not a valid file name.").arg(name));
        WaitCursor wait;
        document->setName(name);
        writeScanFileAs(document, folder, false);
        holdDocumentPixels(document);
    } catch (...) {
        document->setName(previousName);
        showSaveFailure(mWindow, name, caughtMessage());
        return false;
    }
    {
        // The folder and the recent list reach the settings file in one write.
        const SettingsTransaction settings;
        FKSettings().setDiskLastSaveDir(folder);
        addRecentFile(samImageFileName(folder, name));
    }
    UndoStack* stack = document->undoStack();
    if (stack->index() == 0)
        stack->setBaseUnsaved(false);
    stack->setClean();
    document->clearModified();
    return true;
}

bool FileIO::saveSamImage(ScanDataItem* document)
{
    if (!document)
        return false;
    const QString folder = nearestExistingDir(diskLastSaveFolder());
    const QString proposal = QDir(folder).filePath(document->name());
    const QString chosen =
        Dialogs::getSaveFileName(mWindow, tr("Save File"), proposal, tr("Lumisto Image (*.scn)"));
    if (chosen.isEmpty())
        return false;
    const QFileInfo info(chosen);
    // The file's name without its last suffix: "a.b.scn" is saved as "a.b".
    QString name = info.fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        name.truncate(dot);
    // The dialog asked about the name as chosen; a scan written under another
    // name ("a.SCN" becomes "a.scn") asks again before it replaces a file.
    const QString written = samImageFileName(info.absolutePath(), name);
    if (!written.isEmpty() && QFileInfo(written) != info && QFileInfo::exists(written)
        && Dialogs::question(mWindow, tr("Save File"),
                             tr("%1 already exists.\nDo you want to replace it?").arg(QDir::toNativeSeparators(written)),
                             QMessageBox::Yes | QMessageBox::No)
               != QMessageBox::Yes)
        return false;
    return saveDocumentToFile(document, name, info.absolutePath());
}

bool FileIO::saveAllSamImages(const QList<ScanDataItem*>& documents)
{
    const QString folder = Dialogs::getExistingDirectory(mWindow, tr("Select Directory"),
                                                         nearestExistingDir(diskLastSaveFolder()));
    if (folder.isEmpty() || documents.isEmpty())
        return false;
    ProgressDialog progress(mWindow);
    progress.start();
    const int count = documents.size();
    for (int k = 1; k <= count; ++k) {
        ScanDataItem* document = documents.at(k - 1);
        progress.setText(tr("Save image %1 of %2").arg(k).arg(count).toStdWString());
        progress.setProgress(double(k) / count);
        const QString path = samImageFileName(folder, document->name());
        if (!path.isEmpty() && QFileInfo::exists(path)) {
            const QMessageBox::StandardButton answer =
                Dialogs::question(mWindow, tr("Save File"),
                                  tr("%1 already exists.\nDo you want to replace it?").arg(QDir::toNativeSeparators(path)),
                                  QMessageBox::Yes | QMessageBox::No);
            if (answer != QMessageBox::Yes) {
                progress.finish();
                return false;
            }
        }
        if (!saveDocumentToFile(document, document->name(), folder)) {
            progress.finish();
            return false;
        }
    }
    progress.finish();
    return true;
}

bool FileIO::askSaveDocument(ScanDataItem* document, bool modified)
{
    if (!document || !modified)
        return true;
    switch (mPromptMode) {
    case PromptYesToAll:
        return saveDocument(document);
    case PromptNoToAll:
        return true;
    case PromptCancelledSeveral:
        return false;
    case PromptSingle:
    case PromptSeveral:
        break;
    default:
        // A question after a cancel: the window stays, unasked.
        mPromptMode = PromptCancelledSingle;
        return false;
    }
    const bool several = mPromptMode == PromptSeveral;
    QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    if (several)
        buttons |= QMessageBox::YesToAll | QMessageBox::NoToAll;
    const auto answer = Dialogs::question(mWindow, tr("Save File"),
                                          tr("Do you want to save changes in %1?").arg(document->name()), buttons,
                                          QMessageBox::NoButton);
    switch (answer) {
    case QMessageBox::YesToAll:
        mPromptMode = PromptYesToAll;
        return saveDocument(document);
    case QMessageBox::Yes:
        return saveDocument(document);
    case QMessageBox::NoToAll:
        mPromptMode = PromptNoToAll;
        return true;
    case QMessageBox::No:
        return true;
    default:
        mPromptMode = several ? PromptCancelledSeveral : PromptCancelledSingle;
        return false;
    }
}

void FileIO::addOpenDocument(ScanDataItem* document)
{
    if (document)
        mManager->addDocument(document);
}

void FileIO::releaseDocumentPath(ScanDataItem* document)
{
    // A document the registry does not hold is not ours to delete.
    mManager->closeDocument(document);
}

QStringList FileIO::recentFileList() const
{
    return listedRecentFiles(FKSettings().recentFileList(), false);
}

QStringList FileIO::withoutGoneFiles(const QStringList& files, QVector<PathAnswers::Answer>* answers) const
{
    // Only a file the file system says is not there is gone: one on a share
    // that does not answer in time, or behind a folder the user may not
    // search just now, stays.
    QVector<PathAnswers::Detail> details;
    const QVector<PathAnswers::Answer> found = mPathAnswers->look(files, PathAnswers::kBound, nullptr, &details);
    QStringList kept;
    for (int i = 0; i < files.size(); ++i) {
        const int error = details.at(i).error;
        if (found.at(i) != PathAnswers::Answer::Missing || (error != ENOENT && error != ENOTDIR))
            kept.append(files.at(i));
    }
    if (answers)
        *answers = found;
    return kept;
}

QStringList FileIO::listedRecentFiles(const QStringList& stored, bool protocols) const
{
    // A file that is gone leaves the list, so that it no longer counts
    // toward the ten. One on a share that does not answer in time is listed,
    // and is looked at again when chosen: the open may wait for its share,
    // the menu or the Start Page may not.
    QVector<PathAnswers::Answer> answers;
    const QStringList kept = withoutGoneFiles(stored, &answers);
    if (kept.size() != stored.size()) {
        if (protocols)
            FKSettings().setRecentProtocolList(kept);
        else
            FKSettings().setRecentFileList(kept);
    }
    QStringList listed;
    for (int i = 0; i < stored.size(); ++i) {
        if (answers.at(i) == PathAnswers::Answer::File || answers.at(i) == PathAnswers::Answer::NotAnswered)
            listed.append(stored.at(i));
    }
    return listed;
}

QString FileIO::answeringFolder(const QList<PathAnswers::Place>& candidates) const
{
    const QString folder = PathAnswers::shared().firstAnsweringFolder(candidates);
    return folder.isEmpty() ? QDir::homePath() : folder;
}

void FileIO::addRecentFile(const QString& path)
{
    if (path.isEmpty())
        return;
    FKSettings settings;
    QStringList files = settings.recentFileList();
    files.removeAll(path);
    files.prepend(path);
    files = withoutGoneFiles(files);
    while (files.size() > kMaxRecentFiles)
        files.removeLast();
    settings.setRecentFileList(files);
    emit recentFilesChanged();
}

void FileIO::clearRecentFiles()
{
    FKSettings().setRecentFileList(QStringList());
    emit recentFilesChanged();
}

bool FileIO::exportTiffForAnalysis(ScanDataItem* document, const QString& caption, QString& path)
{
    const QString folder = nearestExistingDir(diskLastSaveFolder());
    const QString proposal = document ? QDir(folder).filePath(document->name()) : folder;
    const QString chosen = Dialogs::getSaveFileName(mWindow, caption, proposal, tr("Tiff Image (*.tif)"));
    if (chosen.isEmpty())
        return false;
    const QFileInfo info(chosen);
    FKSettings().setDiskLastSaveDir(info.absolutePath());
    path = info.absoluteFilePath();
    return true;
}

void FileIO::exportTiff(const QString& caption, int tiffKind, bool notice)
{
    DocumentWindow* window = mWindow ? mWindow->activeDocumentWindow() : nullptr;
    ScanDataItem* document = window ? mWindow->documentOf(window) : nullptr;
    if (!document)
        return;
    if (notice && FKSettings().showExportAnalysisWarning()) {
        ExportVerificationDialog dialog(mWindow);
        if (Dialogs::exec(dialog) != QDialog::Accepted)
            return;
    }
    QString path;
    if (!exportTiffForAnalysis(document, caption, path))
        return;
    const QStringList paths = FileManager::channelExportPaths(path, document->channelCount());
    // Every file is looked at before the first is written: one that cannot
    // be written would otherwise leave the channels before it replaced and
    // those after it old, a set of files from two exports.
    const QString refused = firstUnwritable(paths);
    if (!refused.isEmpty()) {
        Dialogs::warning(mWindow, tr("Error"),
                         tr("Unable to export '%1'.\n%2\nNo file was written.").arg(document->name(), refused));
        return;
    }
    if (!mayReplaceAll(caption, paths, path))
        return;
    QStringList written;
    try {
        WaitCursor busy;
        mManager->exportChannelsAsTiff(document, path, tiffKind, &written);
    } catch (...) {
        const QString message = caughtMessage();
        QString text = message.isEmpty() ? tr("Unable to export '%1'.").arg(document->name())
                                         : tr("Unable to export '%1'.\n%2").arg(document->name(), message);
        // What a later look would take for one export is named: the files
        // already written hold this export's channels, the others not.
        QStringList names;
        for (const QString& file : written)
            names.append(QDir::toNativeSeparators(file));
        if (!names.isEmpty())
            text += QLatin1String("\n\n") + tr("Already written with this export: %1.").arg(names.join(QStringLiteral(", ")));
        Dialogs::warning(mWindow, tr("Error"), text);
    }
}

QString FileIO::firstUnwritable(const QStringList& paths)
{
    for (const QString& path : paths) {
        const QByteArray name = QFile::encodeName(path);
        const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
        struct stat info;
        const bool exists = ::lstat(name.constData(), &info) == 0;
        if (exists && S_ISDIR(info.st_mode))
            return tr("%1 is a folder.").arg(QDir::toNativeSeparators(path));
        // A save replaces a file by a new one in its folder, or, where the
        // folder may not be written, writes into the file itself.
        if (::faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) == 0)
            continue;
        const int folderError = errno;
        if (exists && ::faccessat(AT_FDCWD, name.constData(), W_OK, AT_EACCESS) == 0)
            continue;
        // A folder that is gone is told by the save, in its own words.
        if (folderError == ENOENT || folderError == ENOTDIR)
            continue;
        return tr("%1 cannot be written: %2").arg(QDir::toNativeSeparators(path), causeOf(exists ? errno : folderError));
    }
    return QString();
}

bool FileIO::mayReplaceAll(const QString& caption, const QStringList& written, const QString& asked)
{
    // The file the save dialog asked about is not asked about again. A look
    // here waits only for the share the files are written to, as their
    // writes will.
    QStringList existing;
    for (const QString& path : written) {
        if (path != asked && QFileInfo::exists(path))
            existing.append(QFileInfo(path).fileName());
    }
    if (existing.isEmpty())
        return true;
    const QString names = existing.size() == 1
        ? existing.first()
        : tr("%1 and %2").arg(QStringList(existing.mid(0, existing.size() - 1)).join(QStringLiteral(", ")),
                              existing.last());
    const QString text = existing.size() == 1 ? tr("%1 already exists.\nDo you want to replace it?").arg(names)
                                              : tr("%1 already exist.\nDo you want to replace them?").arg(names);
    return Dialogs::question(mWindow, caption, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}

void FileIO::exportForAnalysis()
{
    exportTiff(tr("Export for Analysis"), kTiffExportForAnalysis, true);
}

void FileIO::exportForPulseNet()
{
    exportTiff(tr("Export for PulseNet"), kTiffExportForPulseNet, false);
}

// ---------------------------------------------------------------- protocols

ProtocolWindow* FileIO::openProtocolFile(const QString& path)
{
    if (path.isEmpty())
        return nullptr;
    const QFileInfo info(path);
    // The other windows' files may lie on a share that hangs: they are
    // compared by what they resolve to only where they answer in time. One
    // that does not is compared by its name; the file opened here is read
    // now, and waits for its share if it is on the same one.
    QStringList others;
    for (ProtocolWindow* window : mProtocolWindows)
        others.append(window->filePath());
    const QVector<PathAnswers::Answer> answers = PathAnswers::shared().look(others, PathAnswers::kBound);
    for (int i = 0; i < mProtocolWindows.size(); ++i) {
        ProtocolWindow* window = mProtocolWindows.at(i);
        const QFileInfo other(window->filePath());
        const bool same = other.absoluteFilePath() == info.absoluteFilePath()
            || (answers.at(i) == PathAnswers::Answer::File && other == info);
        if (!window->filePath().isEmpty() && same) {
            mWindow->findProtocolWindow(window);
            Dialogs::warning(mWindow, tr("Warning"), tr("Protocol already open.\n\n%1").arg(path));
            return window;
        }
    }
    bool keptOpened = false;
    if (offerKeptVersion(path, &keptOpened))
        return keptOpened ? mProtocolWindows.last() : nullptr;
    ProtocolSettings settings;
    FileVersion version;
    FolderMedium medium;
    try {
        WaitCursor wait;
        settings = loadProtocolFile(path, &version, &medium);
    } catch (const OstrelNative::Exception& error) {
        Dialogs::warning(mWindow, productName(), error.message());
        return nullptr;
    }
    if (!settings.validate(mWindow))
        return nullptr;
    rememberOpenFolder(info.absolutePath());
    addRecentProtocol(info.absoluteFilePath());
    ProtocolWindow* window = mWindow->createProtocolWindow(settings, info.completeBaseName(), info.absoluteFilePath(),
                                                           isReadOnlyFile(path), true);
    if (window) {
        window->setFileVersion(version);
        window->setFileMedium(medium);
        mProtocolWindows.append(window);
    }
    return window;
}

QString FileIO::newProtocolName()
{
    static int counter = 0;
    return QStringLiteral("Protocol%1").arg(++counter);
}

ProtocolWindow* FileIO::newProtocol(int imagerType)
{
    ProtocolWindow* window = mWindow->createProtocolWindow(ProtocolSettings(imagerType), newProtocolName(), QString(),
                                                           0, true);
    if (window)
        mProtocolWindows.append(window);
    return window;
}

ProtocolWindow* FileIO::newProtocolWindow(const ProtocolSettings& settings)
{
    ProtocolWindow* window = mWindow->createProtocolWindow(settings, newProtocolName(), QString(), 0, false);
    if (window)
        mProtocolWindows.append(window);
    return window;
}

void FileIO::removeProtocolWindow(ProtocolWindow* window)
{
    mProtocolWindows.removeAll(window);
}

void FileIO::cancelAllRunningProtocols()
{
    const QList<ProtocolWindow*> windows = mProtocolWindows;
    for (ProtocolWindow* window : windows)
        window->onRunCanceled();
}

QList<ProtocolWindow*> FileIO::defaultProtocolWindows(int imagerType) const
{
    QList<ProtocolWindow*> windows;
    for (ProtocolWindow* window : mProtocolWindows) {
        if (window->isDefaultProtocolMode() && window->imagerType() == imagerType)
            windows.append(window);
    }
    return windows;
}

bool FileIO::saveProtocol(ProtocolWindow* window)
{
    if (!window)
        return false;
    if (window->isDefaultProtocolMode()) {
        const bool saved = saveProtocolAs(window);
        if (saved)
            window->setDefaultProtocolMode(false, 0);
        return saved;
    }
    if (!window->isProtocolValid())
        return false;
    if (window->filePath().isEmpty() || isReadOnlyFile(window->filePath()))
        return saveProtocolAs(window);
    return saveOverKnownFile(
        window, window->filePath(), window->fileVersion(),
        [&](const FileVersion& replaces) { return writeProtocol(window, window->filePath(), replaces); },
        [&] { return saveProtocolAs(window, true); });
}

bool FileIO::writeProtocol(ProtocolWindow* window, const QString& path, const FileVersion& replaces)
{
    FileVersion written;
    // The window's own file is replaced only where it lives; a new place is
    // the user's choice.
    FolderMedium medium = path == window->filePath() ? window->fileMedium() : FolderMedium();
    try {
        WaitCursor wait;
        saveProtocolFile(window->protocolSettings(), path, &written, &medium, replaces);
    } catch (const FileChangedException&) {
        throw;
    } catch (const OstrelNative::Exception& error) {
        // A file put in place by a save that failed afterwards (its folder's
        // sync) is the one there now: its own later save asks nothing.
        if (written.isKnown() && path == window->filePath())
            window->setFileVersion(written);
        Dialogs::warning(window, productName(), error.message());
        return false;
    }
    window->setFileVersion(written);
    window->setFileMedium(medium);
    window->setSaved();
    addRecentProtocol(QFileInfo(path).absoluteFilePath());
    return true;
}

bool FileIO::saveProtocolAs(ProtocolWindow* window, bool otherName)
{
    if (!window || !window->isProtocolValid())
        return false;
    const QString extension = protocolFileExtension();
    // As for a scan: the protocol's folder, or for a new one the last save
    // folder, where it answers on its medium.
    const QString own = window->filePath().isEmpty() ? QString() : QFileInfo(window->filePath()).absolutePath();
    const QString folder = documentStartFolder(own, window->fileMedium(), diskLastSaveFolder());
    QString proposal = QDir(folder).filePath(window->filePath().isEmpty()
                                                 ? window->fileName() + QLatin1Char('.') + extension
                                                 : QFileInfo(window->filePath()).fileName());
    if (otherName)
        proposal = firstFreeNumberedName(proposal);
    const QString chosen =
        Dialogs::getSaveFileName(window, tr("Save As"), proposal, tr("Protocols (*.%1)").arg(extension));
    if (chosen.isEmpty())
        return false;
    QString target = chosen;
    if (QFileInfo(target).suffix() != extension) {
        target += QLatin1Char('.') + extension;
        // The dialog asked about the name without this suffix.
        if (QFileInfo::exists(target)
            && Dialogs::question(window, tr("Save As"),
                                 tr("%1 already exists.\nDo you want to replace it?")
                                     .arg(QDir::toNativeSeparators(QFileInfo(target).absoluteFilePath())),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
                   != QMessageBox::Yes)
            return false;
    }
    if (!writeProtocol(window, target, FileVersion()))
        return false;
    window->setFilePath(QFileInfo(target).absoluteFilePath());
    return true;
}

bool FileIO::askSaveProtocol(ProtocolWindow* window)
{
    if (!window)
        return true;
    if (!window->isModified()) {
        removeProtocolWindow(window);
        return true;
    }
    bool save = false;
    switch (mPromptMode) {
    case PromptYesToAll:
        save = true;
        break;
    case PromptNoToAll:
        break;
    case PromptCancelledSeveral:
        return false;
    case PromptCancelledSingle:
        // A question after a cancel: the window stays, unasked.
        return false;
    default: {
        const bool several = mPromptMode == PromptSeveral;
        QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        if (several)
            buttons |= QMessageBox::YesToAll | QMessageBox::NoToAll;
        const auto answer = Dialogs::question(
            mWindow, tr("Save Protocol"), tr("Do you want to save changes in %1?").arg(window->fileName()), buttons,
            QMessageBox::NoButton);
        switch (answer) {
        case QMessageBox::YesToAll:
            mPromptMode = PromptYesToAll;
            save = true;
            break;
        case QMessageBox::Yes:
            save = true;
            break;
        case QMessageBox::NoToAll:
            mPromptMode = PromptNoToAll;
            break;
        case QMessageBox::No:
            break;
        default:
            mPromptMode = several ? PromptCancelledSeveral : PromptCancelledSingle;
            return false;
        }
    }
    }
    if (save && !saveProtocol(window))
        return false;
    removeProtocolWindow(window);
    return true;
}

void FileIO::save()
{
    if (ProtocolWindow* window = mWindow->activeProtocolWindow())
        saveProtocol(window);
    else if (DocumentWindow* window = mWindow->activeDocumentWindow())
        saveDocument(mWindow->documentOf(window));
}

void FileIO::saveAs()
{
    if (ProtocolWindow* window = mWindow->activeProtocolWindow())
        saveProtocolAs(window);
    else if (DocumentWindow* window = mWindow->activeDocumentWindow())
        saveDocumentAs(mWindow->documentOf(window));
}

QStringList FileIO::recentProtocolList() const
{
    return listedRecentFiles(FKSettings().recentProtocolList(), true);
}

void FileIO::addRecentProtocol(const QString& path)
{
    if (path.isEmpty())
        return;
    FKSettings settings;
    QStringList files = settings.recentProtocolList();
    files.removeAll(path);
    files.prepend(path);
    files = withoutGoneFiles(files);
    while (files.size() > kMaxRecentFiles)
        files.removeLast();
    settings.setRecentProtocolList(files);
    emit recentProtocolsChanged();
}

void FileIO::clearRecentProtocols()
{
    FKSettings().setRecentProtocolList(QStringList());
    emit recentProtocolsChanged();
}

// ---------------------------------------------------------------- saves that did not finish

namespace {

// "A save of the file by someone on a date did not finish."
QString unfinishedSaveOf(const KeptVersion& kept)
{
    return ::unfinishedSaveOf(kept.original, loginNameOf(kept.saver), kept.when);
}

QString unfinishedSaveText(const KeptVersion& kept, const QList<KeptVersion>& earlier)
{
    QString text = unfinishedSaveOf(kept) + QLatin1Char(' ')
        + QCoreApplication::translate("FileIO", "What the file held before that save is kept in %1.")
              .arg(unbrokenPath(kept.backup));
    QStringList names;
    for (const KeptVersion& one : earlier) {
        if (!one.backup.isEmpty())
            names << unbrokenPath(one.backup);
    }
    if (!names.isEmpty())
        text += QLatin1Char('\n')
            + QCoreApplication::translate("FileIO", "Earlier saves that did not finish left:\n%1")
                  .arg(names.join(QLatin1Char('\n')));
    return text;
}

} // namespace

bool FileIO::offerKeptVersion(const QString& path, bool* keptOpened)
{
    const QList<KeptVersion> kept = unfinishedSavesOf(path);
    if (kept.isEmpty())
        return false;
    const KeptVersion& last = kept.first();
    // Its backup lies in the saver's own folder: only the saver can put it
    // back. The file itself opens where it reads whole.
    if (last.backup.isEmpty()) {
        Dialogs::warning(mWindow, productName(),
                         unfinishedSaveOf(last) + QLatin1Char(' ')
                             + tr("%1 keeps what the file held before that save.").arg(loginNameOf(last.saver)));
        return false;
    }
    const QString text = unfinishedSaveText(last, kept.mid(1));
    if (!last.readable) {
        Dialogs::warning(mWindow, productName(),
                         text + QLatin1String("\n\n")
                             + tr("You may not read it; %1 may. The file itself opens now.")
                                   .arg(loginNameOf(last.saver)));
        return false;
    }
    if (!last.intact) {
        Dialogs::warning(mWindow, productName(),
                         text + QLatin1String("\n\n")
                             + tr("That copy is damaged too, so it is not offered. The file itself opens now."));
        return false;
    }
    // Who may only read the file cannot save the kept version back into it:
    // he is told what he can do.
    QFileInfo file(path);
    const QString offer = last.writable
        ? tr("Do you want to open the kept version instead? Saving it puts it back into the file.")
        : tr("You may not write the file. Do you want to open the kept version instead? To have it put back into "
             "the file, ask the file's owner (%1).")
              .arg(file.owner().isEmpty() ? QString::number(file.ownerId()) : file.owner());
    const auto answer = Dialogs::question(mWindow, productName(), text + QLatin1String("\n\n") + offer,
                                          QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (answer != QMessageBox::Yes)
        return false;
    *keptOpened = openKeptVersion(last.backup, last.original);
    return true;
}

bool FileIO::openKeptVersion(const QString& backup, const QString& original)
{
    // Its window's Save puts it back into the file it was taken of, as a
    // save of a version of that file read from the backup: the file holds
    // other bytes by now, and the save asks as about any change on disk. Put
    // back, it keeps the name the file gave it; one with no file to go back
    // into is named for what it is.
    const bool putsBack = !original.isEmpty();
    const QString name = putsBack ? QFileInfo(original).completeBaseName()
                                  : tr("%1 (kept version)").arg(QFileInfo(backup).completeBaseName());
    const FolderMedium medium = putsBack ? FolderMedium::of(QFileInfo(original).absolutePath()) : FolderMedium();
    const int kind = sniffFileKind(backup);
    if (kind == FileKindProtocol) {
        ProtocolSettings settings;
        FileVersion version;
        try {
            WaitCursor wait;
            settings = loadProtocolFile(backup, &version);
        } catch (const OstrelNative::Exception& error) {
            Dialogs::warning(mWindow, productName(), error.message());
            return false;
        }
        if (!settings.validate(mWindow))
            return false;
        ProtocolWindow* window =
            mWindow->createProtocolWindow(settings, name, putsBack ? original : QString(), false, true);
        if (window) {
            if (putsBack) {
                window->setFileVersion(version);
                window->setFileMedium(medium);
            }
            mProtocolWindows.append(window);
        }
        return window != nullptr;
    }
    if (kind != FileKindScan) {
        showOpenFailure(mWindow, backup, QString());
        return false;
    }
    if (ScanDataItem* open = mManager->findDocument(backup)) {
        mWindow->findDocumentWindow(open);
        return true;
    }
    ScanDataItem* document = nullptr;
    try {
        WaitCursor wait;
        document = mManager->openDocument(backup);
    } catch (...) {
        showOpenFailure(mWindow, backup, caughtMessage());
        return false;
    }
    if (document->channelCount() == 0) {
        mManager->closeDocument(document);
        Dialogs::warning(mWindow, productName(), tr("%1 holds no image.").arg(QDir::toNativeSeparators(backup)));
        return false;
    }
    if (putsBack) {
        mManager->moveDocumentPath(document, original);
        document->setFileMedium(medium);
    } else {
        // Nothing names its file: Save asks for a name.
        document->setIsNew(true);
    }
    document->setName(name);
    document->undoStack()->setBaseUnsaved(true);
    mWindow->createDocumentWindow(document, false, false);
    return true;
}

bool FileIO::tellUnfinishedSaves()
{
    const QList<KeptVersion> own = backupsInOwnFolder();
    QStringList originals;
    for (const KeptVersion& kept : own) {
        if (!kept.original.isEmpty() && !originals.contains(kept.original))
            originals << kept.original;
    }
    // Each file is judged only where it answers in time: one on a share that
    // stalls is judged at its open, and holds no start.
    const QVector<PathAnswers::Answer> answers = PathAnswers::shared().look(originals, PathAnswers::kBound);
    QList<KeptVersion> torn;
    QStringList gone;
    for (const KeptVersion& kept : own) {
        const int at = originals.indexOf(kept.original);
        const PathAnswers::Answer answer = at >= 0 ? answers.at(at) : PathAnswers::Answer::Missing;
        if (answer == PathAnswers::Answer::Missing) {
            // Answered No once: the backup stays the saver's, unasked.
            if (!kept.declined) {
                torn << kept;
                gone << kept.backup;
            }
        } else if (answer == PathAnswers::Answer::File) {
            for (const KeptVersion& judged : unfinishedSavesOf(kept.original)) {
                if (judged.backup == kept.backup && judged.intact)
                    torn << judged;
            }
        }
    }
    bool opened = false;
    for (const KeptVersion& kept : torn) {
        const auto answer = Dialogs::question(
            mWindow, productName(),
            unfinishedSaveText(kept, {}) + QLatin1String("\n\n")
                + (kept.original.isEmpty()
                       ? tr("Do you want to open the kept version? It opens as a new document.")
                       : tr("Do you want to open the kept version? Saving it puts it back into the file.")),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        if (answer == QMessageBox::Yes)
            opened = openKeptVersion(kept.backup, kept.original) || opened;
        else if (gone.contains(kept.backup))
            declineKeptVersion(kept);
    }
    return opened;
}
