// Whole-file locks (flock) as the program takes them. Every lock is taken on
// a descriptor open for reading and writing: an NFS client carries flock out
// as a POSIX lock, which refuses an exclusive lock on a descriptor not open
// for writing ("Bad file descriptor"), and some mounts refuse locks outright
// ("No locks available"); a caller names that cause rather than guess.
#pragma once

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
