// The one way a saved file is put in place. A save leaves the file it
// replaces as it was but for its content: owner, group, mode, access-control
// list and extended attributes stay, whoever saves, and no save judges who may
// do what. Its new file is renamed over the old one only where it can be given
// all of them; otherwise the content is written into the existing file after
// a synced backup copy of the old content (see WriteInPlace.h).
//
// One lock per file: every save of a file that exists, by either way, holds
// the file's exclusive lock from its last look at the version to its rename or
// final sync (a save that meets another waits for it, bounded, then finds the
// file changed and asks or refuses), and every reader of such a file reads
// under its shared lock. The one save that takes no lock is the rename of a
// settings file: every writer of it holds the settings' turn first
// (writersTakeTurns), and its write into the file takes the lock all the
// same. Appends (SafeAppend.h) take none: they only add to the end of a log
// or an export, which nothing reads under the lock. A write into a file keeps a
// journal of it (see UnfinishedSaves.h), which whoever could read the file can
// read and the file's next reader meets while the file is torn; both ways mark
// the file whole with what they put there, where its file system keeps
// attributes, and every whole save of the file takes away the journals it may.
//
// The name is resolved once (resolveSaveName). From then on the save works
// through a descriptor of the folder and the final name in it, and renames
// onto that name itself or writes through one descriptor of the file opened
// without following a link: nothing that appears at the name later can send
// the bytes anywhere else, and nothing walks the name again afterwards. A
// user's own link is written through and stays a link.
//
// While it is written the new file has no name where the file system allows
// it, so a save that is killed leaves nothing behind; elsewhere it has a hidden
// name that only this program gives, and a later save into the folder takes
// such a leftover away once no save holds it. A file in a folder the user may
// not write is written in the user's own folder first, then into the file.
#pragma once

#include "saving/FileVersion.h"
#include "saving/SaveName.h"
#include "saving/SaveSteps.h"

#include <QString>

#include <sys/stat.h>
#include <sys/types.h>

// Gives a file that this process made (a save's new file, a working copy of
// its own) its mode. A file system that keeps no modes, or will not give the
// one asked for (FAT answers EPERM, some user-space file systems "not
// supported"), counts as having given it: the owner of a file may always
// change its mode where modes are kept.
bool setOwnFileMode(int fd, mode_t mode);

// How a writer's write went wrong: it reported a failure, or it put fewer
// bytes than it was given.
enum class WriteEnd { Failed, EndedShort };

// Why a write to the file (or into the folder) of fd failed or ended short,
// where the writer was not told: no room left for the user on its file
// system, or the process's file-size limit, which a write that ended short
// reached and one that failed may have reached. Empty when it is neither.
// Without a file to look at (fd -1) only a failed write is put down to the
// limit.
QString noRoomOrSizeLimitCause(int fd, WriteEnd end);

class SafeSave
{
public:
    // How the new file is made while it is written. Named is what a file
    // system without unnamed files gives, and lets tests take that way too.
    enum class Temporary { UnnamedWherePossible, Named };

    // What failed, for callers that sort failures into kinds. ChangedMeanwhile:
    // the file at the name no longer holds what the caller knew there.
    enum class Failure { None, Open, Write, Rename, Refused, ChangedMeanwhile };

    // Who opens the new file while it is written: only the save, through its
    // descriptor, or also a writer that opens it again by name (see
    // reopenName()), which needs the owner's read and write whatever the umask.
    enum class Reopening { None, ByName };

    explicit SafeSave(const QString& name, Temporary temporary = Temporary::UnnamedWherePossible);
    // An uncommitted new file goes; the old file stays as it was.
    ~SafeSave();
    SafeSave(const SafeSave&) = delete;
    SafeSave& operator=(const SafeSave&) = delete;

    // Resolves the name, clears away leftovers of killed saves in the folder
    // and makes the new file. False, with nothing changed anywhere, when the
    // name may not or cannot be saved to (errorString() says why).
    bool open(Reopening reopening = Reopening::None);
    // The new file's descriptor while open.
    int fd() const { return mFile.get(); }
    // A name under which the new file can be opened again.
    QString reopenName() const;
    // The mode a file made new gets, whatever the umask (the lab's data
    // files). A file that is replaced keeps its own.
    void setNewFileMode(mode_t mode) { mNewMode = mode & 07777; mNewModeSet = true; }
    // Narrows the mode a file made new gets (whichever it is) to allowed.
    void restrictNewFileMode(mode_t allowed) { mAllowedMode = allowed & 07777; }
    // Adds bits a file made new gets whatever the umask (the owner's read and
    // write, for a file the program reads and writes again);
    // restrictNewFileMode() still narrows them.
    void requireNewFileMode(mode_t bits) { mRequiredMode = bits & 07777; }
    // The version of the file at the name that the caller last read or
    // wrote there. Just before the rename the file at the name is compared
    // with it, and one that holds other bytes (someone saved it while this
    // save was written) is not replaced: the commit fails with
    // ChangedMeanwhile, the other file as it was. A file gone from the name
    // holds nothing to lose. An unknown version compares nothing.
    void replaceOnly(const FileVersion& known) { mKnown = known; }
    // The caller holds a turn that every writer of the file takes first (the
    // settings' turn). A rename then takes no lock on the file: the turn
    // already keeps the writers apart, a reader of a renamed file reads one
    // whole version anyway, and the file's own lock could be held by anyone
    // who may read the file, stalling every save. A write into the file still
    // takes it, for the readers that read under it.
    void writersTakeTurns() { mWritersTakeTurns = true; }
    // The digest of every byte of the new file, where the writer kept one: a
    // write into the file records it, and reads it from the new file, once,
    // where none is given.
    void setContentDigest(const QByteArray& digest) { mContentDigest = digest; }

    // Syncs the new file, looks at the name once more (another user's link
    // that appeared there meanwhile stops the save, and so does a file that
    // changed from the one known, see replaceOnly()) and puts the content in
    // place by one of the two ways above. True when it is in place; either
    // way the new file is closed afterwards.
    bool commit();
    // Closes the new file and, while uncommitted, takes it away.
    void discard();
    // Ends the save with a failure of the caller's (its writes failed): the
    // new file goes and commit() can no longer succeed.
    void fail(const QString& why, Failure kind = Failure::Write);

    // Why a writer's bytes did not all reach the new file, found while it is
    // still there, on the file system it is written to: a full disk, the
    // process's file-size limit, or that it was not written whole. For
    // writers that keep no cause of their own.
    QString shortWriteCause() const;
    // Why a write to the new file failed with error: where the medium
    // reports no room left, that it is full (ENOSPC), whatever the error.
    int writeError(int error) const;
    // The same, in words for the user.
    QString writeFailure(int error) const;

    // Takes away the leftovers of killed saves in the folder that no save
    // holds, whatever their age, for a save that found no room: true when
    // one went, so that a write may be tried once more.
    bool makeRoom();

    bool isOpen() const { return mFile.valid(); }
    Failure failure() const { return mFailure; }
    QString errorString() const { return mError; }
    // Why the save was refused for a link or for another user's entry at the
    // name, or empty.
    QString refusal() const { return mFailure == Failure::Refused ? mError : QString(); }
    // Where the file is put, for the user, once open() resolved it.
    QString destination() const { return mDestination; }
    // After a commit that succeeded: the file as it was put in place, for a
    // caller that must later tell whether it is still the same.
    bool placedFile(struct stat* info) const;
    // The last commit put the new content in place under the name, whether
    // or not the system then confirmed it kept (see placedButNotSettled()).
    bool isInPlace() const { return mInPlace; }
    // How the last commit put it there.
    enum class Way { None, Renamed, WrittenInPlace };
    Way way() const { return mWay; }
    // Where the old content is kept after a failed write into the file that
    // could not put it back; empty otherwise.
    QString backup() const { return mBackup; }

    // A new, random name of the form that only a save gives its new file:
    // hidden, marked with the program's name, and no other file is taken for
    // one of them.
    static QString temporaryFileName();

private:
    bool setFailure(Failure kind, const QString& why);
    bool makeFile(mode_t mode);
    int tempFolder() const { return mElsewhere.valid() ? mElsewhere.get() : mTarget.folder.get(); }
    bool diskIsFull() const;
    bool giveNewFileMode();
    void takeNewFilesMode();
    bool putInPlace();
    // How a write into the file ended: Done, Failed (the failure set), or
    // NameMoved: the name no longer leads to the file looked at.
    enum class Placing { Done, Failed, NameMoved };
    Placing writeIntoFile(const struct stat& seen);
    // The new file's digest: the writer's, or read from the file once.
    const QByteArray& contentDigest();
    bool stillHoldsKnown() const;
    QString renameRefusal(int error) const;

    QString mName;
    Temporary mTemporary;
    SaveName mTarget;
    QString mDestination;
    UniqueFd mFile;
    // The user's own folder, where the new file is made when the file's
    // folder may not be written.
    UniqueFd mElsewhere;
    QByteArray mNamed; // the new file's name in its folder while it has one
    mode_t mNewMode = 0;
    mode_t mMadeMode = 0;
    // Made the user's alone, to replace a file (see takeNewFilesMode()).
    bool mMadeForReplacement = false;
    bool mNewModeSet = false;
    bool mWritersTakeTurns = false;
    mode_t mAllowedMode = 07777;
    mode_t mRequiredMode = 0;
    FileVersion mKnown;
    QByteArray mContentDigest;
    bool mPlacedKnown = false;
    bool mInPlace = false;
    Way mWay = Way::None;
    QString mBackup;
    struct stat mPlaced {};
    Failure mFailure = Failure::None;
    QString mError;
};

// Moves a file the program staged beside its final name into place, for a
// writer that puts several files in place together (each staged by a save):
// both names are resolved as a save resolves them, and the staged file is
// renamed over the name on the folder that holds both where it can carry
// everything of the file there but its content, or else written into it as a
// save writes (and then taken away). False, with cause set, when a name is
// refused or cannot be looked up, the two do not lie in one folder, or the
// write failed (the file at the name as it was, or its backup named).
bool moveIntoPlace(const QString& staged, const QString& name, QString* cause = nullptr);
