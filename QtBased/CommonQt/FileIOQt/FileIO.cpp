#include "FileIO.h"

#include "FileManager.h"
#include "ScanDataItemIO.h"
#include "document/ScanDataItem.h"
#include "settings/DataFolders.h"
#include "settings/FKSettings.h"
#include "settings/ProductName.h"
#include "widgets/ApplicationWindow.h"
#include "widgets/Dialogs.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>

#include <exception>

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

} // namespace

FileIO::FileIO(ApplicationWindow* window, FileManager* manager, QObject* parent)
    : QObject(parent), mWindow(window), mManager(manager)
{
}

FileIO::~FileIO() = default;

QString FileIO::scanFileFilter()
{
    return tr("Scan Files (*.%1)").arg(scanFileExtension());
}

void FileIO::openFiles()
{
    const QStringList paths = Dialogs::getOpenFileNames(mWindow, tr("Open"), mLastFolder, scanFileFilter());
    for (const QString& path : paths)
        openFile(path);
}

bool FileIO::openFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile()) {
        Dialogs::warning(mWindow, productName(), tr("The file %1 does not exist.").arg(QDir::toNativeSeparators(path)));
        return false;
    }
    // A file already open is shown, never read twice: its pixels are mapped
    // from it and a second copy would save over the first.
    if (ScanDataItem* open = mManager->findDocument(path)) {
        mWindow->findDocumentWindow(open);
        return true;
    }
    if ((sniffFileKind(path) & FileKindScan) == 0) {
        Dialogs::warning(mWindow, productName(),
                         tr("%1 is not a scan file this program can open.").arg(QDir::toNativeSeparators(path)));
        return false;
    }
    ScanDataItem* document = nullptr;
    try {
        WaitCursor wait;
        document = mManager->openDocument(path);
    } catch (const std::exception& error) {
        Dialogs::warning(mWindow, productName(),
                         tr("Unable to open %1:\n%2").arg(QDir::toNativeSeparators(path), QString::fromUtf8(error.what())));
        return false;
    }
    if (document->channelCount() == 0) {
        mManager->closeDocument(document);
        Dialogs::warning(mWindow, productName(), tr("%1 holds no image.").arg(QDir::toNativeSeparators(path)));
        return false;
    }
    mLastFolder = info.absolutePath();
    mWindow->createDocumentWindow(document, !info.isWritable(), false);
    addRecentFile(info.absoluteFilePath());
    return true;
}

bool FileIO::saveDocument(ScanDataItem* document)
{
    if (!document)
        return false;
    if (document->isNew() || document->filePath().isEmpty())
        return saveDocumentAs(document);
    const QFileInfo info(document->filePath());
    return writeDocument(document, document->name(), info.absolutePath(), false);
}

bool FileIO::saveDocumentAs(ScanDataItem* document)
{
    if (!document)
        return false;
    const QString extension = scanFileExtension();
    QString folder = document->filePath().isEmpty() ? mLastFolder : QFileInfo(document->filePath()).absolutePath();
    const QString proposal = confinedFilePath(folder.isEmpty() ? QDir::homePath() : folder,
                                              document->name() + QLatin1Char('.') + extension);
    QString target = Dialogs::getSaveFileName(mWindow, tr("Save As"), proposal, scanFileFilter());
    if (target.isEmpty())
        return false;
    // The suffix comes first, so that the overwrite question names the file
    // that is really written.
    QFileInfo info(target);
    if (info.suffix().compare(extension, Qt::CaseInsensitive) != 0) {
        target += QLatin1Char('.') + extension;
        info = QFileInfo(target);
    }
    const QString name = info.completeBaseName();
    folder = info.absolutePath();
    if (!isValidFileName(name) || confinedFilePath(folder, name + QLatin1Char('.') + extension).isEmpty()) {
        Dialogs::warning(mWindow, productName(), tr("\"%1\" is not a valid file name.").arg(name));
        return false;
    }
    ScanDataItem* holder = mManager->findDocument(target);
    if (holder && holder != document) {
        // Another open document reads its pixels from that file.
        Dialogs::warning(mWindow, productName(),
                         tr("%1 is open in another window. Close it first or choose another name.")
                             .arg(QDir::toNativeSeparators(info.absoluteFilePath())));
        return false;
    }
    if (!holder && info.exists()) {
        const auto answer = Dialogs::question(
            mWindow, tr("Save As"),
            tr("%1 already exists.\nDo you want to replace it?").arg(QDir::toNativeSeparators(info.absoluteFilePath())),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return false;
    }
    return writeDocument(document, name, folder, true);
}

bool FileIO::writeDocument(ScanDataItem* document, const QString& name, const QString& folder, bool saveAs)
{
    if (mBeforeSave)
        mBeforeSave(document);
    const QString previousName = document->name();
    try {
        WaitCursor wait;
        if (saveAs)
            mManager->saveDocumentAs(document, name, folder, false);
        else
            mManager->saveDocument(document, false);
    } catch (const std::exception& error) {
        document->setName(previousName);
        Dialogs::warning(mWindow, productName(),
                         tr("Unable to save %1:\n%2").arg(name, QString::fromUtf8(error.what())));
        return false;
    }
    document->clearModified();
    mLastFolder = folder;
    addRecentFile(document->filePath());
    emit documentSaved(document);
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
    default:
        break;
    }
    const bool several = mPromptMode == PromptSeveral;
    QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    if (several)
        buttons |= QMessageBox::YesToAll | QMessageBox::NoToAll;
    const auto answer = Dialogs::question(mWindow, tr("Save File"),
                                          tr("Do you want to save changes in %1?").arg(document->name()), buttons,
                                          QMessageBox::Yes);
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
    QStringList existing;
    for (const QString& path : FKSettings().recentFileList()) {
        if (QFileInfo(path).isFile())
            existing.append(path);
    }
    return existing;
}

void FileIO::addRecentFile(const QString& path)
{
    if (path.isEmpty())
        return;
    FKSettings settings;
    QStringList files = settings.recentFileList();
    files.removeAll(path);
    files.prepend(path);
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
