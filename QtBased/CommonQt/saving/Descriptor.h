// What the save layer and the settings store share about file descriptors:
// ownership of one, the name under which this process reaches it, and a write
// that either puts every byte or fails.
#pragma once

#include <QByteArray>

// The name under which this process reaches what the descriptor fd holds
// open ("/proc/self/fd/N"): a file or folder opened for no access takes a
// mode, or is opened again, through it. It leads nowhere where /proc is not
// mounted.
QByteArray descriptorName(int fd);

// An owned file descriptor.
class UniqueFd
{
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : mFd(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : mFd(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return mFd; }
    bool valid() const { return mFd >= 0; }
    int release();
    void reset(int fd = -1);

private:
    int mFd = -1;
};

// Writes every byte to fd, going on after an interruption. False (errno set,
// ENOSPC for a write that took nothing) when any byte did not reach it.
bool writeAll(int fd, const QByteArray& bytes);
