// The journal a save that writes into a file keeps, and how the file's next
// readers meet it. Before a byte of the file changes, the save copies the old
// content to a backup and syncs it, then writes and syncs a record beside it
// (see JournalRecord.h) that names the file and gives the digests, lengths
// and piece digests of the old and of the new content. The backup with its
// record is the file's journal; a backup without a record naming the file (a
// save stopped before its record was synced, which had not touched the file
// yet, or a file that only has a backup's name), or one whose backup or
// record is owned by someone who may not write the file (who could put such
// files beside it as well), is no journal: it is never offered, told or
// taken away by another member's program. The backup lies beside the file,
// or in the saver's own folder where the file's folder may not be written;
// there the file itself also carries a mark (where its file system keeps
// extended attributes) that tells the file's other people who saved it and
// when, and every reader honours it.
//
// The file is judged by its content against the record alone: whole when it
// holds the old or the new content; this save's tear when every piece of it
// is the old or the new content's piece at that place and its length lies
// between theirs; otherwise a later version, for which the journal is stale.
// No inode, name, time or attribute decides it, so a folder copied or
// restored with its journal, with or without attributes, is judged as it was.
//
// A journal goes once its file is whole or holds a later version: with the
// save that made it, after its final sync; with the next whole save of the
// file; at any reader's look, where that reader may take it away; and after
// a rollback. A documents' reader asks about a tear (the kept version is
// offered); every other reader rolls a torn file back under its lock
// (meetJournal()), or reads the kept content where it may not write the
// file. A tear no reader can undo is not known.
#pragma once

#include "saving/Descriptor.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

#include <sys/types.h>

// The saver's own folder, below the user's data folder, for a save's new
// file or backup copy where the file's folder may not be written.
extern const char kOwnSaveFolderName[];
// The extended attribute a save from the saver's own folder marks the file
// with while it writes into it.
extern const char kSaveMarkAttribute[];
// The extended attribute whole saves once left on the files they put in
// place; it belongs to the save that set it, and no save carries it over.
extern const char kWholeSaveAttribute[];

enum class OwnFolder {
    MadeWhereMissing, // made the user's alone where it is not there yet
    OnlyWhereThere    // looked at only where it is there
};
// The user's own folder, where it is the user's alone; invalid otherwise
// (errno set): a folder another user could write is no place of this user's.
UniqueFd usersSaveFolder(OwnFolder how);

// The entry a backup of the file entry is named after in the user's own
// folder: cut to leave room for the backup's mark and letters and for the
// record's suffix, never inside a character.
QByteArray ownFolderEntryFor(const QByteArray& entry);
// A fresh name for a backup copy of the file entry: the entry, a mark and
// random letters.
QByteArray backupEntryFor(const QByteArray& entry);
// Whether name is one that backupEntryFor() gives for any entry.
bool isBackupEntry(const QByteArray& name);
// The name of the record beside a backup.
QByteArray backupRecordFor(const QByteArray& backupEntry);
// The mark's text: who saves, when, and the digests and lengths of what the
// save writes and of what the file holds before it.
QByteArray saveMarkText(uid_t saver, const QDateTime& when, const QByteArray& newDigest, qint64 newSize,
                        const QByteArray& oldDigest, qint64 oldSize);

struct KeptVersion
{
    QString backup;   // where the content before the save is kept; empty where out of this user's reach
    QString original; // the file the save was writing
    bool readable = true; // this user may read the backup
    bool intact = true;   // the backup holds what its record says the file held before the save
    bool writable = true; // this user may write the file, so a kept version opened can be saved back
    bool declined = false; // its file was gone, and the saver answered No to opening it
    uid_t saver = uid_t(-1); // who saved (the backup's owner)
    QDateTime when;          // when that save began
};

// The saves of the file at path that did not finish, judged by its content:
// the journals of those that left it torn (or that cannot tell a tear from a
// later version: asked about, never put back), newest first. The journals of
// a whole file or of one that holds a later version go where this user may
// remove them. Beside the file, in the
// user's own folder, and the mark of a save from another member's own folder
// (whose backup lies out of reach). None while a save holds the file (one is
// writing it now).
QList<KeptVersion> unfinishedSavesOf(const QString& path);

// The journals in the user's own folder with the files they were taken of,
// not judged: nothing but that folder is looked at, so no share that stalls
// can hold the start. unfinishedSavesOf() judges each where its file answers.
QList<KeptVersion> backupsInOwnFolder();

// Remembers in the journal of the user's own folder that the saver answered
// No to opening it while its file was gone: a later start does not ask again,
// and the backup stays.
void declineKeptVersion(const KeptVersion& kept);

// Takes away the journals of the file at the entry of folder (shown: its
// path for the user) that no save holds and this user may remove, beside it
// and in the user's own folder, with the records left without their backup
// and this user's own backups that never got a record. For a save that has
// just put the file in place whole, while it holds the file's lock.
void removeLeftoversOf(int folder, const QByteArray& entry, const QString& shown);

// How a reader of a file that is not a document met the file's journal.
enum class JournalMet {
    None,       // no torn file: read what is there
    RolledBack, // the file was torn and is put back to its content before the save: read what is there now
    ReadKept,   // the file is torn and this reader may not write it: read kept instead, the file left as it is
    Busy,       // a save took the file while the reader rolled it back: nothing is to be read now
    NotKnown    // torn where no journal this reader can use puts it back (the backup in its saver's own
                // folder, damaged or unreadable, or a record that cannot tell): not to be read as whole,
                // nothing written over it; told once
};
struct MetJournal
{
    JournalMet met = JournalMet::None;
    UniqueFd kept;     // for ReadKept: the backup, open for reading
    QString keptName;  // for ReadKept: its path
};

// The next reader of a file written in place (settings, set-ups, calibration
// data, standards) meets its journal as the next reader of a database meets
// a hot journal: where the file is torn, the journal's old content is written
// back into it under its exclusive lock and synced, the file marked whole and
// the journal taken away; a reader that may not write the file reads the old
// content in its place and leaves both as they are. Either is told once,
// through the reporter. file is the reader's descriptor of the entry of
// folder (the file the kernel reaches), whose shared lock the reader holds
// where lockHeld; it holds it again on return but for Busy. Journals of a
// whole file go where this user may remove them.
MetJournal meetJournal(int folder, const QByteArray& entry, int file, bool lockHeld);
// The same for the file at path, which file was opened by: its journal is
// named after the file the kernel reaches (a link's target).
MetJournal meetJournalOf(const QString& path, int file, bool lockHeld);

// How many folders the journals' readers listed so far in this process: a
// file's look lists its folder and the user's own, once for each version of
// the file (and of that own folder) it meets.
int journalFolderLooks();

// Where meetJournal() tells the user of a rollback, or of a reader that reads
// a torn file's old content: called with the words, on the reader's thread.
// The window layer shows them; none set, they go to the log.
using JournalReporter = std::function<void(const QString& message)>;
void setJournalReporter(JournalReporter reporter);

// The login name of the user, or the number where the system knows no name.
QString loginNameOf(uid_t user);
