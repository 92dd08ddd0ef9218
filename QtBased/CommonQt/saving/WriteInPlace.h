// The two ways a save puts new content where a file already is, and what they
// share. The file stays as it was but for its content, whoever saves it:
//
// - carryAttributes() gives a new file the old one's owner, group, mode,
//   access-control list and extended attributes and then checks every one on
//   the new file itself; only a file that carries them all is renamed over
//   the old one (the saver owns the file or holds the rights to give it back,
//   and may give its group).
// - Otherwise writeInPlace() writes the content into the existing file, which
//   keeps them because it stays: through one descriptor opened without
//   following a link, checked to be the file looked at (and the version the
//   caller knows), under an exclusive lock for readers that take the shared
//   one; after the file's journal is made (see UnfinishedSaves.h): a backup
//   copy of the old content synced first (beside the file, or in the user's
//   own folder where the file's folder may not be written), then its record
//   of the old and the new content synced, and with room for the new length
//   reserved where the file system allows it. The journal goes once the new
//   content is synced and the file marked whole, and with it every journal of
//   earlier saves of the file the saver may remove. A failure puts the old
//   content back, or leaves the journal and names the backup; a kill at any
//   moment leaves the old content whole in the file or in the journal.
#pragma once

#include "saving/Descriptor.h"
#include "saving/SaveSteps.h"

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

struct FileVersion;

// Gives newFile (a file of this process's, open for writing) everything of
// the file open at oldFile (any descriptor, one opened for no access
// included) but its content, and checks it: true only when owner, group,
// mode, list and extended attributes all read back as the old file's.
bool carryAttributes(int oldFile, const struct stat& old, int newFile);

struct InPlaceWrite
{
    enum class End {
        Written, // the new content is in the file and synced
        Failed,  // nothing changed, or the old content was put back (error says why), or backup names it
        Changed, // the file is not the version known: left as it was
        Moved    // the name no longer leads to the file looked at: nothing changed, the caller looks again
    };
    End end = End::Failed;
    QString error;
    // Where the old content is kept after a failure that could not put it
    // back; empty when it is back in the file.
    QString backup;
    struct stat placed {};
};

// Writes every byte of content (read from its start) into the file entry of
// folder, which must still be the file seen (a plain file); contentDigest is
// the digest of content (see ContentDigest) where the caller has it, else
// empty and it is read here; known, when given, is the version of the file
// the caller knows. shown names the file for the user. The file's lock is
// held from the look at the version to the last sync; after it the name must
// still lead to the file written, or the old content goes back and the write
// failed. Set-id bits the write took go back
// where the saver may give them (the owner).
InPlaceWrite writeInPlace(int folder, const QByteArray& entry, const QString& shown, const struct stat& seen,
                          int content, const QByteArray& contentDigest, const FileVersion* known);

// Writes size bytes of the backup open at backup back into the file open at
// file (for writing, under its exclusive lock), cuts it there and syncs it,
// giving back set-id bits the write took: true once the medium holds them.
bool putBack(int file, int backup, off_t size);

// The file at the entry of folder, the plain file seen, open for its lock:
// for reading and writing where the user may, else for one of them. Invalid
// where it cannot be opened (errno says why); where it is no longer the file
// seen, opened all the same (the caller compares).
UniqueFd openForLock(int folder, const QByteArray& entry);

// How a save had the lock of the file it replaces or writes into.
enum class FileTurn {
    Held,  // held, or the file system keeps no locks
    Busy,  // another save or a reader held it for as long as a save waits
    Moved  // once held, the entry no longer leads to the file (another save put its own there)
};

// Takes the exclusive lock of the file open at file, which the entry of
// folder led to. Every save of a file that exists holds it from its last
// look at the version to its rename or final sync, and readers take it
// shared, so a save that meets another waits for it, bounded, and then looks
// at what the name holds.
FileTurn takeFilesLock(int file, int folder, const QByteArray& entry);

// Where a file system in user space holds the file open at fd (length bytes
// written and synced), its end is read back through the driver, which may
// have taken writes and a sync that it could not keep (FAT on a full stick):
// 0 when every byte of it is there, else ENOSPC where the medium has no room
// left, or EIO. Elsewhere 0 without a read.
int endReadsBack(int fd, off_t length);

// Makes the rename or a new name last. 0 once the folder's change reached the
// medium, else the errno of the failure. A file system that does not sync
// folders has done what it can, and so has a folder the user may write into
// but not read.
int syncFolder(int folder);
