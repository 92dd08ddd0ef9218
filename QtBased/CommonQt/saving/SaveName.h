// Where a name leads for a save, resolved once the way the kernel resolves it
// for a plain write, walking every part of the name itself.
//
// Each part is looked up in the folder that really holds it, on that folder's
// descriptor: a link's text is taken from the folder that holds the link (so
// ".." climbs from there, never cleaned away as text), links are counted over
// the whole name, and a loop or more links than the system follows is refused.
// At every link, folder links included, the rule of mayFollowLink() decides
// whether it is followed. Beyond the kernel's rule, a link of another user
// (not the superuser) leads a save only where that user could have made the
// same save: into a folder that user may write and search and reaches,
// searching every folder above it, and in a sticky folder only over a file of
// that user's or into a folder of theirs. So a colleague's link never carries
// a write into the saving user's own files. What that user may do in a folder
// is read as the kernel reads it: from the folder's access-control list where
// it has one (the owner's entry, a named user's or the groups' entries under
// the mask, the others'), otherwise from its mode.
//
// The answer is a descriptor of the folder that holds the file and the file's
// own name in it, as bytes: whoever reads or writes the file works on those,
// never on a name spelled again.
#pragma once

#include "saving/Descriptor.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// Whether a link in a folder may be followed for a save by follower:
// - in a sticky, world-writable folder (the system's temporary folder, a lab's
//   scratch folder), only a link of the follower's or of the folder's owner,
//   as the kernel's protected links;
// - in a world-writable folder that is not sticky, where anyone can put or
//   replace a link, only a link of the follower's or of the superuser;
// - elsewhere, a group-writable folder included, every link.
bool mayFollowLink(uid_t linkOwner, uid_t folderOwner, mode_t folderMode, uid_t follower);

// Where a name leads: the folder that holds the file (a descriptor of it) and
// the file's own name in it. The file itself may not exist yet.
struct SaveName
{
    enum class Outcome {
        Resolved,  // folder and entry are set
        Refused,   // a link may not be followed, or there are too many; refusal says why
        Failed,    // the system refused (no such folder, no permission …); error holds errno
    };
    Outcome outcome = Outcome::Failed;
    UniqueFd folder;
    QByteArray entry;
    QString refusal;
    int error = 0;

    // The name for the user: the folder as the kernel names it now, and the
    // file in it.
    QString path() const;
};

// Resolves path for a save by this process's user, as described above.
SaveName resolveSaveName(const QString& path);

