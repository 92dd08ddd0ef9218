// The reader's door to a file that may be written in place: its shared lock,
// and the journal of a save into it that did not finish. It stands above the
// lock (FileLock.h) and the journal (UnfinishedSaves.h), which know nothing
// of each other.
#pragma once

#include "saving/Descriptor.h"
#include "saving/FileLock.h"

#include <QString>

class QFile;

// The shared lock of the file at a name, held while the file is read. Every
// save of a file that is there holds its exclusive lock while it changes what
// lies at the name (the whole of a write into the file): while this is held,
// the file is one whole version and no save changes it. It is taken on a
// descriptor open for reading only, the file as the name leads to it, and
// waits for a save up to the time given; where the name leads to another file
// once the lock is had (a save put its new file there meanwhile), that file is
// opened and locked in its turn, so what is read is the file at the name.
//
// A file that a save written into it left torn is met with its journal (see
// meetJournal()): put back to its content before that save, or, for a reader
// that may not write it, read from the backup in its place; a torn file no
// journal at hand can put back is not known (nothing of it is to be read,
// and nothing is to be written over it). Documents are not met here: their
// open asks the user (see unfinishedSavesOf()).
class FileReadLock
{
public:
    enum class State {
        Held,     // the file is locked and may be read
        Busy,     // a save held the file for the whole wait: it may be half written
        Unlocked, // the file system keeps no locks here: what is there is read as it is
        Unopened, // the file could not be opened; error() says why
        NotKnown  // torn by a save whose journal this reader cannot use: the user was told
    };
    enum class Journal {
        RolledBack, // a torn file is put back, or its old content read in its place
        Asked       // a document's: the caller asked about its journal before
    };

    explicit FileReadLock(const QString& name, Journal journal = Journal::RolledBack,
                          int timeoutMilliseconds = kReaderWaitMilliseconds);

    State state() const { return mState; }
    bool busy() const { return mState == State::Busy; }
    // Torn, and not to be read as whole nor written over (see State::NotKnown).
    bool notKnown() const { return mState == State::NotKnown; }
    // Whether the file is to be read: held, or on a file system without locks.
    bool readable() const { return mState == State::Held || mState == State::Unlocked; }
    // The descriptor to read (for reading only): the file's, or the backup's
    // that is read in its place; -1 where there is none.
    int fd() const { return mKept.valid() ? mKept.get() : mFd.get(); }
    // The name to read by, for a reader that opens it again: the file's, or
    // the backup's that is read in its place.
    QString readName() const { return mKeptName.isEmpty() ? mName : mKeptName; }
    // Why it could not be opened, for Unopened.
    int error() const { return mError; }
    // Opens file for reading on the locked descriptor (or the backup's), from
    // the start. False where the file is not to be read (see readable()).
    bool open(QFile& file) const;

private:
    QString mName;
    UniqueFd mFd;
    UniqueFd mKept;
    QString mKeptName;
    State mState = State::Unopened;
    int mError = 0;
};
