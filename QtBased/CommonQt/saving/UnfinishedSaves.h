// What a save that writes into a file leaves when it does not finish (killed,
// the machine stopped, a write failed that could not be undone): the backup
// copy of the file's old content, which it keeps locked while it works, and
// beside it a record that names the file and what the save was about to
// write, made before a byte of the file changed. The backup lies beside the
// file, or in the saver's own folder where the file's folder may not be
// written; there the file itself also carries a mark (where its file system
// keeps extended attributes) that tells the file's other people who saved it
// and when.
//
// The file judges such a leftover: where it holds what the save was about to
// write, whole, the save finished; where it holds the backup's, it never
// began; where another file was renamed over it since, that save put a whole
// file there. Either way nothing is told and the leftover goes, under the
// file's lock, by whoever may remove it. Anything else is a torn file: told at
// its open (and to the saver at the next start), with the kept version
// offered. Every save that puts a file in place whole takes away the
// leftovers of that file it may.
#pragma once

#include "saving/Descriptor.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <sys/types.h>

// The saver's own folder, below the user's data folder, for a save's new
// file or backup copy where the file's folder may not be written.
extern const char kOwnSaveFolderName[];
// The extended attribute a save from the saver's own folder marks the file
// with while it writes into it.
extern const char kSaveMarkAttribute[];
// The extended attribute every whole save leaves on the file it put in
// place: the digest and length of the content it put there whole. A file
// that holds exactly that content is whole, whatever leftover of an earlier
// save lies beside it; a torn one cannot hold it.
extern const char kWholeSaveAttribute[];

enum class OwnFolder {
    MadeWhereMissing, // made the user's alone where it is not there yet
    OnlyWhereThere    // looked at only where it is there
};
// The user's own folder, where it is the user's alone; invalid otherwise
// (errno set): a folder another user could write is no place of this user's.
UniqueFd usersSaveFolder(OwnFolder how);

// A fresh name for a backup copy of the file entry: the entry, a mark and
// random letters.
QByteArray backupEntryFor(const QByteArray& entry);
// Whether name is one that backupEntryFor() gives for any entry.
bool isBackupEntry(const QByteArray& name);
// The name of the record beside a backup.
QByteArray backupRecordFor(const QByteArray& backupEntry);
// A record's text: the file's path, the digest and length of the content the
// save is about to write into it, and the file's inode: a file renamed over
// it since is another, whole file.
QByteArray backupRecordText(const QString& original, const QByteArray& newDigest, qint64 newSize, ino_t inode);
// The mark's text: who saves, when, and the digests and lengths of what the
// save writes and of what the file holds before it.
QByteArray saveMarkText(uid_t saver, const QDateTime& when, const QByteArray& newDigest, qint64 newSize,
                        const QByteArray& oldDigest, qint64 oldSize);

// Marks the file open at fd, just written into whole, with the digest of what
// it now holds. Only a write into a file needs it: a file renamed into place
// is another file than the one a backup's record names, and is taken as whole
// by that alone. Where its file system keeps no such attributes, or the user
// may not set them, the file has none, and the save fails nothing.
void markWholeSave(int fd, const QByteArray& digest);

struct KeptVersion
{
    QString backup;   // where the content before the save is kept; empty where out of this user's reach
    QString original; // the file the save was writing; empty where no record names it
    bool readable = true; // this user may read the backup
    uid_t saver = uid_t(-1); // who saved (the backup's owner)
    QDateTime when;          // when that save began
};

// The saves of the file at path that did not finish, judged by its content:
// those that left it torn, newest first. The leftovers of saves that finished
// or never began go where this user may remove them. Beside the file, in the
// user's own folder, and the mark of a save from another member's own folder
// (whose backup lies out of reach). None while a save holds the file (one is
// writing it now).
QList<KeptVersion> unfinishedSavesOf(const QString& path);

// The backups in the user's own folder with the files they were taken of,
// not judged: nothing but that folder is looked at, so no share that stalls
// can hold the start. unfinishedSavesOf() judges each where its file answers.
QList<KeptVersion> backupsInOwnFolder();

// Takes away the leftovers of the file at the entry of folder (shown: its
// path for the user) that no save holds and this user may remove: beside it
// and in the user's own folder. For a save that has just put the file in
// place whole, while it holds the file's lock.
void removeLeftoversOf(int folder, const QByteArray& entry, const QString& shown);
