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
//   one; after a synced backup copy of the old content (beside the file, or in
//   the user's own folder where the file's folder may not be written), with
//   room for the new length reserved where the file system allows it. The
//   backup goes once the new content is synced. A failure puts the old
//   content back, or leaves the backup and names it; a kill at any moment
//   leaves the old content whole in the file or in the backup.
#pragma once

#include "saving/Descriptor.h"

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

struct FileVersion;
enum class SaveCall;
enum class SaveStep;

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
        Changed  // the file is not the one looked at, or not the version known: left as it was
    };
    End end = End::Failed;
    QString error;
    // Where the old content is kept after a failure that could not put it
    // back; empty when it is back in the file.
    QString backup;
    struct stat placed {};
};

// Writes every byte of content (read from its start) into the file entry of
// folder, which must still be the file seen (a plain file); known, when
// given, is the version of it the caller knows. shown names the file for the
// user.
InPlaceWrite writeInPlace(int folder, const QByteArray& entry, const QString& shown, const struct stat& seen,
                          int content, const FileVersion* known);

// A folder of the user's own for a save's new file or backup copy where the
// file's folder may not be written: made where it is missing, the user's
// alone. Invalid (errno set) where none can be had.
UniqueFd usersSaveFolder();

// Makes the rename or a new name last. 0 once the folder's change reached the
// medium, else the errno of the failure. A file system that does not sync
// folders has done what it can, and so has a folder the user may write into
// but not read.
int syncFolder(int folder);

// The save's own calls as tests may make them fail (see setSaveFaultForTests).
int saveFaultFor(SaveCall call);
bool syncsFile(int fd, SaveCall call);
void reachStep(SaveStep step);
