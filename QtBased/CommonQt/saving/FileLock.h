// Whole-file locks (flock) as the program takes them. An exclusive lock is
// taken on a descriptor open for reading and writing: an NFS client carries
// flock out as a POSIX lock, which refuses an exclusive lock on a descriptor
// not open for writing ("Bad file descriptor"); a shared lock asks for reading
// only, so a reader takes it on a descriptor open for reading alone. Some
// mounts refuse locks outright ("No locks available"); a caller names that
// cause rather than guess.
#pragma once

#include "saving/Descriptor.h"

#include <QString>

#include <functional>

struct stat;

// Takes or lets go the lock (LOCK_EX, LOCK_SH, LOCK_UN, with LOCK_NB), going
// on after an interruption. 0 when done, else the errno (EWOULDBLOCK while
// another holds it, with LOCK_NB).
int lockFile(int fd, int operation);

// For tests only: every lock of the program goes through function in place of
// the system's flock (nullptr brings the system's back), so that a test can
// make the locks behave as a file system that the test machine lacks does.
// The function returns 0 or -1 with errno set, as flock does.
using LockFunctionForTests = int (*)(int fd, int operation);
void setLockFunctionForTests(LockFunctionForTests function);

// How long a reader waits for a save that holds the file's exclusive lock
// before it gives up on this read: another program's save holds no open and
// no start longer than about a second.
constexpr int kReaderWaitMilliseconds = 1000;

// How a reader's open under the shared lock came out.
enum class LockedOpen {
    Held,     // the file is locked and may be read
    Busy,     // a save held the file for the whole wait: it may be half written
    Unlocked, // the file system keeps no locks here: what is there is read as it is
    Unopened  // the file could not be opened; errno says why
};

// Opens the file at a name for reading (open: a descriptor or -1 with errno)
// and takes its shared lock, waiting for a save up to the time given (see
// lockForReading). Where the name leads to another file once the lock is had
// (lookAtName: what it leads to now, false when it is gone), a save put its
// new file there meanwhile: that one is opened and locked in its turn, so
// that what is read is the file at the name; a name that leads to a new file
// each time is a run of saves, and the last file opened is read as the lock
// finds it then.
LockedOpen openForReadingUnderLock(const std::function<int()>& open, const std::function<bool(struct stat*)>& lookAtName,
                                   int timeoutMilliseconds, UniqueFd* fd);

// Takes the lock (LOCK_SH or LOCK_EX) on fd, waiting for another holder up to
// the time given. 0 when taken, EWOULDBLOCK when another held it all the
// time, else the errno.
int lockFileWithin(int fd, int operation, int timeoutMilliseconds);

// A reader's shared lock on fd (open for reading), waiting for a save up to
// the time given; but a file that a save held for a whole wait earlier in this
// process is not waited for again until a reader finds it free, so a save that
// holds a file for long holds up the first of its readers only. 0 when taken,
// EWOULDBLOCK when a save held it, else the errno.
int lockForReading(int fd, int timeoutMilliseconds = kReaderWaitMilliseconds);

// What a reader tells of the file at path (shown to the user as name) whose
// lock another program held for the reader's whole wait: that it is being
// saved where the holder has it open for writing, or (where its descriptors
// cannot be seen) may write it; otherwise (a program that holds the lock of
// a file it only reads) that another program is using it. As being saved
// where the holder cannot be found.
QString busyFileText(const QString& path, const QString& name);
