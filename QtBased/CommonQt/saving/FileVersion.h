// One version of a file on disk, as a reader or a save last saw it, for a
// caller that must later tell whether the file is still the one it knew: a
// colleague's save renames a new file over the name (another inode), an edit
// in place changes its size or its times.
#pragma once

#include <QString>

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

// The change time belongs to it because nobody can set it: an edit in place
// that keeps the size and puts the old time stamp back still reads as a change.
struct FileVersion
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified {};
    struct timespec changed {};

    explicit FileVersion(const struct stat& info)
        : device(info.st_dev), inode(info.st_ino), size(info.st_size), modified(info.st_mtim), changed(info.st_ctim)
    {
    }
    FileVersion() = default;

    // The file open at fd; unknown when it cannot be looked at.
    static FileVersion ofOpenFile(int fd);
    // The file the name leads to now, links followed; unknown when there is none.
    static FileVersion ofName(const QString& name);

    // Known: taken from a file.
    bool isKnown() const { return inode != 0; }

    bool operator==(const FileVersion& other) const;
    bool operator!=(const FileVersion& other) const { return !(*this == other); }
};
