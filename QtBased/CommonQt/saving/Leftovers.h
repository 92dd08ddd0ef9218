// The clean-ups that take away what a killed process left behind: a save's
// new file, or a folder of working copies of the settings. Each belongs to the
// live process that holds its lock (a file its own, a folder the lock file
// inside it); what is this user's and held by no one is a leftover, whatever
// its age and whichever machine or process made it.
#pragma once

#include <QByteArray>

// The lock file inside a folder that its process holds while it lives.
extern const char kFolderLockName[];

enum class Leftover {
    File,  // a plain file with no second name (neither a link nor a hard link to someone's data)
    Folder // a folder, with all it holds
};

// Takes away the entry in folder when it is a leftover of the kind. The lock
// is held while it goes and the name is looked at again under it, so a process
// that is just making the entry finds it gone and makes another. A folder that
// has no lock file yet gets one, so that its maker finds it taken. Nothing is
// followed through a link. True when it went; errno stays as it was.
bool removeIfUnheld(int folder, const QByteArray& entry, Leftover kind);

// Takes away the folder entry in parent and all it holds, walking it through
// descriptors and following no link. True when it went.
bool removeTree(int parent, const QByteArray& entry);
