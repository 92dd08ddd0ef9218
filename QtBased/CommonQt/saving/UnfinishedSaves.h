// What a save that writes into a file leaves when it does not finish (killed,
// the machine stopped, a write failed that could not be undone): the backup
// copy of the file's old content, which it keeps locked while it works. Beside
// the file it is named after the file; in the saver's own folder, where the
// file's folder may not be written, a small record beside it names the file.
// A backup that no save holds is such a leftover, and the program tells it:
// at the open of its file, and to the saver at the next start.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The saver's own folder, below the user's data folder, for a save's new
// file or backup copy where the file's folder may not be written.
extern const char kOwnSaveFolderName[];

// A fresh name for a backup copy of the file entry: the entry, a mark and
// random letters.
QByteArray backupEntryFor(const QByteArray& entry);
// Whether name is one that backupEntryFor() gives for entry.
bool isBackupEntryOf(const QByteArray& name, const QByteArray& entry);
// Whether name is one that backupEntryFor() gives for any entry.
bool isBackupEntry(const QByteArray& name);
// The name of the record beside a backup in the saver's own folder, which
// holds the path of the file the backup was taken of.
QByteArray backupRecordFor(const QByteArray& backupEntry);

struct KeptVersion
{
    QString backup;   // where the content before the save is kept
    QString original; // the file the save was writing; empty where no record names it
    bool readable = true; // this user may read the backup
};

// The leftovers of saves of the file at path that did not finish: beside it
// and in the user's own folder. None while a save holds the file (one is
// writing it now); nothing waits.
QList<KeptVersion> unfinishedSavesOf(const QString& path);

// The leftovers in the user's own folder, with the files they were taken of,
// for the start of the program. Nothing but that folder is looked at, so no
// share that stalls can hold the start.
QList<KeptVersion> unfinishedSavesInOwnFolder();
