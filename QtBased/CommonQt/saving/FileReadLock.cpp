/*
 * Opens and locks the file first, then looks for a torn save's journal, whose outcome can still
 * change the state or put a backup in the file's place.
 */
#include "saving/FileReadLock.h"

#include "saving/UnfinishedSaves.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FileReadLock::FileReadLock(const QString& name, Journal journal, int timeoutMilliseconds) : mName(name)
{
    const QByteArray encoded = QFile::encodeName(name);
    const LockedOpen opened = openForReadingUnderLock(
        // Opening looks only: no wait on a pipe, no terminal taken over.
        [&] { return ::open(encoded.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); },
        [&](struct stat* named) { return ::stat(encoded.constData(), named) == 0; }, timeoutMilliseconds, &mFd);
    switch (opened) {
    case LockedOpen::Held: mState = State::Held; break;
    case LockedOpen::Busy: mState = State::Busy; break;
    case LockedOpen::Unlocked: mState = State::Unlocked; break;
    case LockedOpen::Unopened:
        mState = State::Unopened;
        mError = errno;
        break;
    }
    if (!readable() || journal != Journal::RolledBack)
        return;
    MetJournal met = meetJournalOf(name, mFd.get(), mState == State::Held);
    switch (met.met) {
    case JournalMet::None:
    case JournalMet::RolledBack: break;
    // Overrides Held though mFd stays open, so readable() turns false and open() refuses.
    case JournalMet::Busy: mState = State::Busy; break;
    case JournalMet::NotKnown: mState = State::NotKnown; break;
    // fd() now prefers the backup, while mFd stays open beside it and keeps any lock it has.
    case JournalMet::ReadKept:
        mKept = std::move(met.kept);
        mKeptName = met.keptName;
        break;
    }
}

bool FileReadLock::open(QFile& file) const
{
    // The read position stays with the descriptor, so it is rewound for each open. Closing the
    // QFile leaves the descriptor, and with it the lock, to this object.
    return readable() && ::lseek(fd(), 0, SEEK_SET) >= 0
        && file.open(fd(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle);
}
