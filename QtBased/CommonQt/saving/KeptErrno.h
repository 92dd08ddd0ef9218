// Keeps errno as it is while clean-ups run: a failure is told by the cause of
// the call that failed first, never by whatever a later clean-up met (a lock
// the save itself holds, a file already gone).
#pragma once

#include <cerrno>

class KeptErrno
{
public:
    KeptErrno() : mError(errno) {}
    ~KeptErrno() { errno = mError; }
    KeptErrno(const KeptErrno&) = delete;
    KeptErrno& operator=(const KeptErrno&) = delete;

private:
    int mError;
};
