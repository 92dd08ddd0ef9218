// The file commands: opening scan files from the Open dialog, the command
// line, a later start or the recent list, saving, Save As, the save question
// when a modified document closes, and the recent-file list. The documents
// themselves belong to the FileManager; the windows to the main window, which
// this class reaches only through ApplicationWindow.
#pragma once

#include "saving/PathAnswers.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>

class ApplicationWindow;
class FileManager;
struct FileVersion;
class ProtocolSettings;
class ProtocolWindow;
class QMimeData;
class ScanDataItem;

// Whether the file at path exists with its owner's write permission clear:
// such a file is saved under another name, and its window opens read-only.
bool isReadOnlyFile(const QString& path);

class FileIO : public QObject
{
    Q_OBJECT

public:
    // How the save question behaves while windows close (see askSaveDocument).
    enum SavePromptMode {
        PromptSingle = 0,
        PromptSeveral = 1,
        PromptYesToAll = 2,
        PromptNoToAll = 3,
        PromptCancelledSingle = 4,
        PromptCancelledSeveral = 5,
    };

    FileIO(ApplicationWindow* window, FileManager* manager, QObject* parent = nullptr);
    ~FileIO() override;

    // Called with each document just before it is written, so that its window
    // can copy the view state into it.
    void setBeforeSave(std::function<void(ScanDataItem*)> hook) { mBeforeSave = std::move(hook); }

    // The Open dialog; the chosen files go through openFiles.
    void openFiles();
    // The Open dialog for the given file kinds (EFileKind bits); true only
    // when files were chosen and every one of them opened.
    bool showOpenDialog(int kinds);
    // Opens each path in turn as openFile does; with two or more, behind a
    // progress dialog that names the file opening and whose Cancel leaves
    // the rest unopened. True when every path opened (an empty list too).
    bool openFiles(const QStringList& paths);
    // The local files of a drag that this program would open: judged by
    // their content, as openFile judges them, where they answer within
    // PathAnswers' bound; by their names where they do not (a share that
    // hangs). One that may not be read, or lies in a folder the user may not
    // search, is taken whatever its name, so that its open tells why. A file
    // that is not there is not taken.
    static QStringList droppedFiles(const QMimeData* data);
    // Files dropped on the main window: with checkOnly, whether droppedFiles
    // holds any; otherwise opens them with openFiles, telling why one cannot
    // be opened, and answers true.
    bool openDroppedFiles(const QMimeData* data, bool checkOnly);
    // Opens one file, or brings its window forward when it is open already
    // (telling the user so, unless quiet). Every failure is told to the user;
    // answers whether a window shows it.
    bool openFile(const QString& path, bool quiet = false);

    // Builds a document from a file of another kind (an older scan always;
    // TIFF, flat-field DAT and other images in developer mode) and opens its
    // window; the file is not added to the recent list.
    bool importFile(const QString& path, int kind);

    // Save of a never-saved document, or of one whose file is read-only, runs
    // Save As. False when nothing was written.
    bool saveDocument(ScanDataItem* document);
    // With otherName, the dialog proposes a name that is not the file's own.
    bool saveDocumentAs(ScanDataItem* document, bool otherName = false);
    // The question before a modified document closes; true lets it close
    // (saved, or changes discarded), false keeps it open.
    bool askSaveDocument(ScanDataItem* document, bool modified);

    void addOpenDocument(ScanDataItem* document);
    // Removes the document from the open documents and deletes it.
    void releaseDocumentPath(ScanDataItem* document);

    // Images of a signal accumulation run, never opened from a file: writes
    // the document as "<name>.scn" in the folder (a name that would leave the
    // folder is refused) and marks it saved. Failures are told to the user.
    bool saveDocumentToFile(ScanDataItem* document, const QString& name, const QString& folder);
    // Asks for a file and saves one such image there.
    bool saveSamImage(ScanDataItem* document);
    // Asks for a folder and saves every image there under its own name, asking
    // before replacing a file; No or a failure stops the rest.
    bool saveAllSamImages(const QList<ScanDataItem*>& documents);

    int savePromptMode() const { return mPromptMode; }
    void setSavePromptMode(int mode) { mPromptMode = mode; }

    // The active document's channels as 16-bit TIFF files, after the notice
    // unless the user turned it off; nothing without a document window.
    void exportForAnalysis();
    // The same as reduced 8-bit TIFF files, without the notice.
    void exportForPulseNet();
    // The TIFF save dialog of the two exports, in the last save folder with
    // the document's name proposed; false when the user cancelled.
    bool exportTiffForAnalysis(ScanDataItem* document, const QString& caption, QString& path);

    // The stored recent scan files that still exist, newest first; those
    // that are gone leave the stored list. A file whose share does not answer
    // in time is listed and kept, and recentFilesChanged follows its late
    // answer.
    QStringList recentFileList() const;
    void addRecentFile(const QString& path);
    void clearRecentFiles();

    static QString scanFileFilter();

    // Protocols --------------------------------------------------------------

    // Reads a protocol file into a new protocol window, or brings the window
    // that shows it forward; null when nothing opened.
    ProtocolWindow* openProtocolFile(const QString& path);
    // "Protocol1", "Protocol2", ... for the life of the program.
    static QString newProtocolName();
    // A shown window with the defaults of the imager type.
    ProtocolWindow* newProtocol(int imagerType);
    // A hidden window with the given protocol.
    ProtocolWindow* newProtocolWindow(const ProtocolSettings& settings);
    void removeProtocolWindow(ProtocolWindow* window);
    QList<ProtocolWindow*> protocolWindows() const { return mProtocolWindows; }
    void cancelAllRunningProtocols();
    QList<ProtocolWindow*> defaultProtocolWindows(int imagerType) const;
    bool saveProtocol(ProtocolWindow* window);
    bool saveProtocolAs(ProtocolWindow* window, bool otherName = false);
    // The question before a protocol window closes; true lets it close.
    bool askSaveProtocol(ProtocolWindow* window);
    // The active protocol window first, else the active document.
    void save();
    void saveAs();
    QStringList recentProtocolList() const;
    void addRecentProtocol(const QString& path);
    void clearRecentProtocols();
    // The Open dialog's filters for a set of file kinds (EFileKind bits).
    static QString openFileFilter(int kinds, bool developer);

    // At the start: tells the user of every save of hers that left its file
    // torn and its backup in her own folder, and offers to open each kept
    // version. True when one was opened.
    bool tellUnfinishedSaves();

signals:
    // A document was written; its window marks it unmodified.
    void documentSaved(ScanDataItem* document);
    void recentFilesChanged();
    void recentProtocolsChanged();

private:
    // What to do with a file whose bytes are not those this program last read
    // or wrote there.
    enum class ChangedFile { Unchanged, Overwrite, SaveAs, Cancel };
    // Asks where the file at path holds other bytes than known, or where a
    // save just found it changed; known becomes the version the save may
    // replace: the one seen, for Unchanged, and for Overwrite the one the
    // question was about, taken before it was shown.
    ChangedFile askIfChangedOnDisk(QWidget* parent, const QString& path, FileVersion& known, bool changedMeanwhile);
    // Saves over the file at path, known as this program last read or wrote
    // it: asks first where its bytes changed, and again where someone's save
    // lands while the question is shown or during the write. write(replaces) writes, replacing only that
    // version, and answers whether it saved; saveAs() saves under another name.
    bool saveOverKnownFile(QWidget* parent, const QString& path, const FileVersion& known,
                           const std::function<bool(const FileVersion&)>& write, const std::function<bool()>& saveAs);
    void exportTiff(const QString& caption, int tiffKind, bool notice);
    // Before a command writes several files from one chosen name: asks once
    // about every one of them that exists (but the one the save dialog asked
    // about), naming them; false when the user would not replace them.
    bool mayReplaceAll(const QString& caption, const QStringList& written, const QString& asked);
    // The words for the first of the files a command will write that it may
    // not write (a folder at its name, no permission); empty when it may
    // write them all.
    static QString firstUnwritable(const QStringList& paths);
    bool writeDocument(ScanDataItem* document, const QString& name, const QString& folder, bool saveAs,
                       const FileVersion& replaces);
    bool writeProtocol(ProtocolWindow* window, const QString& path, const FileVersion& replaces);
    // The stored list without the files found gone; the list is stored
    // again where one was.
    QStringList listedRecentFiles(const QStringList& stored, bool protocols) const;
    // The list without the files a bounded look finds gone: one on a share
    // that does not answer in time stays.
    QStringList withoutGoneFiles(const QStringList& files,
                                 QVector<PathAnswers::Answer>* answers = nullptr) const;
    // Where a save of the file at path did not finish and left the file's
    // content before it in a backup, tells the user so and offers to open
    // that kept version instead. True when the user took the offer (kept
    // opened tells whether it opened); false where the file itself is to be
    // opened.
    bool offerKeptVersion(const QString& path, bool* keptOpened);
    // Opens the content kept in backup (of original) in a window whose Save
    // puts it back into original, asking first as about any change on disk
    // (without an original, Save asks for a name). Failures are told.
    bool openKeptVersion(const QString& backup, const QString& original);
    // The folder of a file just opened: where Open starts next, in this run
    // and the next, kept with its medium.
    void rememberOpenFolder(const QString& folder);
    // The first of the folders that answers as a folder in time and lies on
    // its medium, else the home folder.
    QString answeringFolder(const QList<PathAnswers::Place>& candidates) const;

    ApplicationWindow* mWindow;
    FileManager* mManager;
    std::function<void(ScanDataItem*)> mBeforeSave;
    int mPromptMode = PromptSingle;
    QList<ProtocolWindow*> mProtocolWindows;
    PathAnswers* mPathAnswers;
};
