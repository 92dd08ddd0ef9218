// The settings files as the stores see them. The toolkit's settings writer
// walks the links at a file's name by itself whenever it writes, so it never
// gets a real settings file to write: the stores work on private copies, laid
// out below one folder per scope root as the toolkit lays out the real ones
// (so a machine-wide value still shows through the user store), and a flush
// puts a copy in place at the real name through the save layer.
//
// The copies lie in a folder of the process's own inside a folder of the
// user's alone: the user's runtime folder, else one in the user's cache. The
// process holds a lock on a file in its folder while it lives; a folder whose
// lock anyone can take belongs to no live process (whatever its machine or its
// process numbers) and is taken away. The toolkit is given the folder through
// this process's descriptor of it where /proc is there, so it writes into no
// other folder than the one checked, whatever comes to lie at the folder's
// name; a fresh folder takes the place of one that went or is no longer the
// user's alone, under the same name.
//
// Settings objects are made for every few keys, so a copy is made again only
// when its real file changed since, or the copy is not the one made: making
// an object costs a few looks at the disk. The caller of every member holds
// mutex().
#pragma once

#include "saving/FileVersion.h"
#include "saving/SaveName.h"
#include "settings/SettingsText.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <mutex>
#include <set>

#include <sys/stat.h>
#include <time.h>

class SettingsCopies
{
public:
    enum class Result {
        Current,  // the copy holds what the real file holds (nothing, for a file that is not there)
        Refused,  // the real file may not be followed to; the copy holds nothing
        Failed,   // the real file could not be read; the copy holds nothing
        TooLarge, // the real file is beyond what the store reads; the copy holds nothing
        Unreadable, // the user may not read the real file; the copy holds nothing
        NoCopy,   // the real file was read, but no copy of it could be made
        Busy,     // another program's save held the real file past a reader's wait; the copy holds what it held
        Torn      // the real file holds lines that are no settings (a write of it cut off); the copy holds nothing
    };

    // Whether a result leaves the store not knowing what the real file holds.
    static bool unknown(Result result) { return result != Result::Current && result != Result::NoCopy; }

    static SettingsCopies& instance();

    std::mutex& mutex() { return mMutex; }

    // Checks that the folder of copies is still the one made, still the
    // user's alone, and makes a fresh one where it is not. False when none
    // can be had (folderFailure() says where and why): the copies' names
    // then lead nowhere.
    bool ensureFolder();
    // Gives up a folder of copies in the runtime folder (full, or refusing
    // writes) for a fresh one in the cache. False when there is none to give
    // up or the cache has no place either.
    bool fallBackToCache();
    // Why no folder of copies could be had, naming the folders tried.
    QString folderFailure() const { return mFolderFailure; }
    // The folder of copies, for the user.
    QString folderPath() const { return mPath; }

    // The toolkit's name of the folder of copies standing for a scope root.
    // Only while ensureFolder() holds.
    QString folderFor(const QString& root);

    // Brings the copy of a real file up to date: made again where the real
    // file changed, or the copy is missing or not the one made. The real
    // file is read where a save of it would write, and not at all through a
    // link a save would not follow.
    Result refresh(const QString& real, const QString& copy);

    // The real file's content, read as refresh() reads it, for a store that
    // has no copies: Current (bytes empty where there is nothing to read), or
    // why it is not known.
    static Result readReal(const QString& real, QByteArray* bytes);

    // What the real file held when its copy was last made or put in place:
    // what a copy must still hold before it replaces the file.
    StoredEntries entriesAtCheck(const QString& real);
    // Whether the real file began with the UTF-8 mark then.
    bool markedAtCheck(const QString& real);
    // The number of the first line that was no setting then (a "#" note, a
    // line without '='), which a write would drop: 0 where there was none.
    // The copy holds the file's settings without it.
    int stoppingLineAtCheck(const QString& real);

    // The copy's content as it lies in the folder of copies. False when it
    // cannot be read.
    bool readCopy(const QString& copy, QByteArray* bytes) const;

    // Makes the folders the copy lies in, for the toolkit to write it.
    bool makeCopyFolders(const QString& copy);
    // The toolkit wrote the copy with the umask's mode: it gets the owner's
    // read and write, which the toolkit's next write of it needs, and no more.
    void copyWritten(const QString& copy);
    // The copy's bytes (holding entries) now lie at the real name, as the version placed.
    void adopted(const QString& real, const QString& copy, const FileVersion& placed, const StoredEntries& entries);
    // The toolkit wrote the store's copy with this process's changes.
    void noteSynced(const QString& real, const QString& copy);
    // Whether the copy holds anything the real file does not: it is there
    // and is not the copy as made from the real file or as put in place.
    bool holdsChanges(const QString& real, const QString& copy);
    // The copy is made again from the real file at the next refresh.
    void forget(const QString& real) { mSources.erase(real); }

    // The keys the live stores of this process set for a real file and have
    // not written yet: the toolkit writes them into every store's copy, so a
    // copy may hold them otherwise than the real file did. Counted per store.
    void changing(const QString& real, const QString& key);
    void changed(const QString& real, const QStringList& keys);
    std::set<QString> keysChanging(const QString& real) const;

    // A modification time, from now on, that no file handed to the toolkit
    // had before: the toolkit keeps the parsed content of every settings
    // file it read and trusts it again while the file's size and time stamp
    // (to the millisecond) look the same.
    struct timespec freshStamp();

private:
    struct Source
    {
        enum Kind { Unknown, Empty, Present, TooLarge } kind = Unknown;
        // What the copy was made from; for an Empty source of a file that was
        // not there, no version any file has.
        FileVersion version;
        FileVersion copy; // the copy as made or last written, for Present
        // The copy as the toolkit last wrote it with this process's changes
        // (which it does for every store of a file whenever a new store of that
        // file is made): the store's own, not a change behind its back.
        FileVersion synced;
        StoredEntries entries; // of the version
        bool utf8Mark = false; // the version began with it
        int stoppingLine = 0;  // see stoppingLineAtCheck()
    };

    SettingsCopies() = default;
    ~SettingsCopies();

    QByteArray copyEntry(const QString& copy) const;
    bool copyAsMade(const QByteArray& entry, const Source& source) const;
    bool writeCopy(const QByteArray& entry, const QByteArray& bytes, FileVersion* made);
    bool folderIsOwn() const;
    UniqueFd copiesParent(QString* path);
    bool makeFolder();
    void removeOwnFolder();

    std::mutex mMutex;
    int mFd = -1;        // the folder of copies, under a number that stays
    bool mValid = false; // whether mFd is the process's own folder of copies
    UniqueFd mLock;      // the folder's lock file, locked while the process lives: the folder is in use
    UniqueFd mParent;    // the folder that holds it, and its name there
    QByteArray mName;
    QString mPath;
    QByteArray mToolkitName; // the folder as the toolkit is given it
    bool mInRuntime = false;
    bool mAvoidRuntime = false;
    QString mFolderFailure;
    std::map<QString, QString> mFolders;
    std::map<QString, Source> mSources;
    std::map<QString, std::map<QString, int>> mChanging; // by real file, normalized key: how many stores
    qint64 mLastStamp = 0; // milliseconds
    pid_t mOwner = 0;
};
