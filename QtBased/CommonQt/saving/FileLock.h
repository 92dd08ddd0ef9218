// Whole-file locks (flock) as the program takes them. Every lock is taken on
// a descriptor open for reading and writing: an NFS client carries flock out
// as a POSIX lock, which refuses an exclusive lock on a descriptor not open
// for writing ("Bad file descriptor"), and some mounts refuse locks outright
// ("No locks available"); a caller names that cause rather than guess.
#pragma once

#include "saving/Descriptor.h"

#include <QString>

#include <functional>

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

// How long a reader waits for a writer that holds a file's exclusive lock
// (a save writing into the file) before it reads what is there.
constexpr int kWriterWaitMilliseconds = 10000;

// A shared lock on the file at a name, for a reader that found the file
// damaged or changed while it read it: a save that writes into a file holds
// the file's exclusive lock for the whole write, so once this is held no such
// save is halfway, and none starts until it goes. Taken on a descriptor open
// for reading and writing where the user may write the file, else for
// reading; it waits for a writer up to the time given. A file system that
// keeps no locks, or a writer that held on for the whole wait, leaves it not
// held: the reader then reads what is there.
class SharedFileLock
{
public:
    SharedFileLock(const QString& name, int timeoutMilliseconds);
    bool held() const { return mHeld; }

private:
    UniqueFd mFd;
    bool mHeld = false;
};

// For a reader that found a file that may be written in place (calibration
// files, standards) damaged: runs read once more under a SharedFileLock on the
// file at name, which waits for a writer; what read answers. Only a damaged
// file waits: a lock that someone holds on a sound file stalls no reader.
bool readAgainOnceWritten(const QString& name, const std::function<bool()>& read);

// Takes the lock (LOCK_SH or LOCK_EX) on fd, waiting for another holder up to
// the time given. 0 when taken, EWOULDBLOCK when another held it all the
// time, else the errno.
int lockFileWithin(int fd, int operation, int timeoutMilliseconds);
