// What the save layer tells the user, each text in one place.
#pragma once

#include <QDateTime>
#include <QString>

// A link the shared-folder rule does not let a save follow.
QString linkRefusal(const QString& link);
// Another user's link that leads where that user could not have saved.
QString outOfReachLinkRefusal(const QString& link);
// A name that leads round a loop, or through more links than the system follows.
QString loopRefusal(const QString& name);
// Another user's entry in a sticky folder stops the rename.
QString anotherUsersEntryRefusal(const QString& name);
// The file at the name changed while a save of it was written (someone else
// saved it meanwhile), so it was not replaced.
QString changedWhileSaved(const QString& name);
// The file was taken from its name (moved away, or another program's file put
// there) while this version was written into it, so it is not saved there.
QString movedWhileWritten(const QString& name);
// No backup copy of the file's old content could be kept, so nothing of it was written.
QString noBackupCopy(const QString& name, const QString& cause);
// The file may be written but not read, so no backup copy of it could be kept.
QString unreadableForBackup(const QString& name);
// Another program held the file's lock for longer than a save waits.
QString fileInUse(const QString& name);
// A write into the file failed and its old content could not be put back:
// it is kept in backup.
QString oldContentKeptIn(const QString& backup);
// The file lies in a folder the user may not write, and the user's own
// folder for its new content could not be had.
QString noOwnFolder(const QString& name, const QString& cause);
// A writer ended short and neither a full disk nor the file-size limit shows why.
QString notWrittenWhole();
// The system's words for errno. Where they mean that the medium or the share
// the file is on went away ("Transport endpoint is not connected" of a FUSE
// mount whose program ended, "No such device"), a line that says so in plain
// words comes first and the system's words follow on a line of their own.
QString causeOf(int error);
// The medium or share that holds the file is no longer there.
QString mediumGone();
// The medium or share that held the file is no longer where it was mounted:
// what is there now is another file system (the empty mount point of a share
// that was unmounted).
QString mediumThatHeldGone(const QString& file);
// The file is in place under its name, but the system did not confirm that
// the folder's change reached the medium.
QString placedButNotSettled(const QString& cause);

// A path or name kept on one line where a message wraps: no break at a space,
// after a hyphen or at a slash.
QString unbrokenPath(const QString& path);
// "A save of the file by someone on a date did not finish", the file's path
// and the date kept unbroken (plain, for the log, where not unbroken); "a
// file" where none is named.
QString unfinishedSaveOf(const QString& original, const QString& saver, const QDateTime& when, bool unbroken = true);
// A reader put the torn file back to what it held before the save that did
// not finish.
QString rolledBackText(const QString& original, const QString& saver, const QDateTime& when, bool unbroken = true);
// A reader that may not write the torn file read what it held before the save
// that did not finish, kept in backup, in its place: what the user can do
// about it (open the kept version, ask the file's owner).
QString readKeptText(const QString& original, const QString& saver, const QDateTime& when, const QString& backup,
                     const QString& owner, bool unbroken = true);
// The file is torn by a save whose backup lies in the saver's own folder:
// the saver keeps what it held before, and the file is not read until the
// saver's program puts it back.
QString keptElsewhereText(const QString& original, const QString& saver, const QDateTime& when, bool unbroken = true);
// Why a torn file's journal cannot put it back.
enum class JournalUnusable {
    Damaged,    // the backup does not hold what the record says the file held
    Unreadable, // this user may not read the backup
    Unproven    // the record does not say enough to tell a tear from a later version
};
// The file is torn, and its journal (the backup given) cannot put it back:
// it is not read, and nothing is written over it.
QString unusableJournalText(const QString& original, const QString& saver, const QDateTime& when,
                            const QString& backup, JournalUnusable why, bool unbroken = true);

// The message, followed on a line of its own by the cause when there is one.
QString withCause(const QString& message, const QString& cause);

// A reader met another program's save of the file for longer than it waits,
// so nothing of it was opened.
QString fileBeingSaved(const QString& name);
// A reader met another program's lock of the file for longer than it waits,
// held by a program that is not saving it, so nothing of it was opened.
QString fileUsedByAnotherProgram(const QString& name);
