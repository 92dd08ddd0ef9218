// The turn of one process at writing one settings file: a lock on a file
// beside the settings file (".<name>.turn"), which only those who may write
// the settings can open, so that nobody else can hold it. The kernel lets it
// go when the process ends, however it ends, and taking it writes nothing to
// the disk.
//
// The turn file is reached through the folder that holds the settings file's
// name, by its own name and never through a link there; an existing one is
// used only as a plain file, and only a turn file this process made is given
// a mode, so a link at the turn's name can neither take the turn elsewhere
// nor change another file. It is opened for reading and writing, as a lock
// on NFS needs (nothing is written to it). A writer that finds the turn held
// waits for it, blocked in the kernel's queue, up to a time limit.
#pragma once

#include "saving/Descriptor.h"

#include <QString>

class SettingsTurn
{
public:
    enum class Outcome {
        Taken,
        Busy,   // another process held it for the whole wait
        NoTurn  // no turn can be had here; cause() says why
    };

    // Whose settings the turn is for.
    enum class Scope {
        UsersOwn, // the user's own settings, whose turn only the user may take
        Shared    // machine-wide settings: the turn is as open as the folder is to writers
    };

    SettingsTurn() = default;
    ~SettingsTurn();
    SettingsTurn(const SettingsTurn&) = delete;
    SettingsTurn& operator=(const SettingsTurn&) = delete;

    // folder: a descriptor of the folder that holds the settings file's name,
    // entry: its name there.
    Outcome take(int folder, const QByteArray& entry, Scope scope, int timeoutMilliseconds);
    // The turn of the file at path, in the folder its name is looked up in as
    // a save of it looks it up: the one lock a read, a change and a write of
    // the file take, whichever of the program's writers makes them.
    Outcome takeFor(const QString& path, Scope scope, int timeoutMilliseconds);

    // Why the turn could not be had, for the user.
    QString cause() const { return mCause; }

    // For a reader of the settings file: a save that writes the file in place
    // holds its turn for the whole write, so the reader waits, up to the time
    // given, while the turn is held, and holds it shared (against writers
    // only) while it reads, until the descriptor answered is closed. A turn
    // that is not there yet is not waited for, and no other reader's lock on
    // the file itself stalls a reader. Nor is a turn whose wait ran out
    // waited for again until it is found free, nor one this process holds
    // (its own write reads the file before it writes). fileLock tells whether
    // the reader takes the file's own shared lock instead: where this user
    // may not open the turn (only those who may write the settings can), or
    // where a writer held it for the whole wait.
    static UniqueFd readersTurn(int folder, const QByteArray& entry, int timeoutMilliseconds, bool* fileLock);

private:
    Outcome noTurn(const QString& cause);

    UniqueFd mFd; // closing it lets the lock go
    bool mHeld = false;
    QString mCause;
};
