// What the save layer and the settings store share about file descriptors:
// ownership of one, the name under which this process reaches it, whether a
// name still leads to it, the names a folder holds, a write that either puts
// every byte or fails, and the random part of the names the program gives its
// own files.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <sys/stat.h>

// The name under which this process reaches what the descriptor fd holds
// open ("/proc/self/fd/N"): a file or folder opened for no access takes a
// mode, or is opened again, through it. It leads nowhere where /proc is not
// mounted.
QByteArray descriptorName(int fd);

// The entry of the folder open at folder as the user is shown it: the
// folder's path as the kernel names it, and the entry.
QString entryPath(int folder, const QByteArray& entry);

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

// Whether two looks at files saw one file.
bool sameFile(const struct stat& a, const struct stat& b);
// Whether fd and the entry name in folder (not followed) are one file.
bool sameFile(int fd, int folder, const QByteArray& name);

// The names in the folder open at fd (one opened for no access included),
// "." and ".." left out. None where it cannot be listed.
QList<QByteArray> entriesOf(int folder);

// count letters and digits drawn from the system's random source: the random
// part of every name the program gives a file of its own.
QByteArray randomLetters(int count);
// Whether text holds only what randomLetters() draws from.
bool isRandomLetters(const QByteArray& text);
