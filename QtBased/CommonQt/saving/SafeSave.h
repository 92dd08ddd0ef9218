// The one way a saved file is put in place: a new file in the folder where the
// name leads, renamed over the name there only when every byte reached it.
//
// The name is resolved once, the way the kernel resolves it for a plain write:
// a link's text is joined to the folder that really holds the link (so ".." is
// taken on that folder, never cleaned away as text), a loop or a chain longer
// than the system follows is refused, and a link in a folder that is sticky and
// world-writable is followed only when the saving user or the folder's owner
// owns it. From then on the save works through a descriptor of the folder and
// the final name in it, and renames onto that name itself: nothing that
// appears at the name later can send the bytes anywhere else, and no toolkit
// call walks the links again. A user's own link is written through and stays
// a link.
//
// While it is written the new file has no name where the file system allows
// it, so a save that is killed leaves nothing behind; elsewhere it has a hidden
// name that only this program gives (temporaryFileName()), and a later save
// into the folder takes such a leftover away once it is plainly abandoned.
#pragma once

#include <QString>

#include <sys/types.h>

// The kernel's rule for following a symbolic link: one in a folder that is
// sticky and world-writable (a shared folder such as the system's temporary
// folder) is followed only when it belongs to the user who follows it or to
// the folder's owner. Elsewhere every link is followed.
bool mayFollowLink(uid_t linkOwner, uid_t folderOwner, mode_t folderMode, uid_t follower);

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

// Where a name leads for a save: the folder that holds the file (a descriptor
// of it) and the file's own name in it.
struct SaveName
{
    enum class Outcome {
        Resolved,  // folder and entry are set
        Refused,   // a link may not be followed, or there are too many; refusal says why
        Failed,    // the system refused (no such folder, no permission …); error holds errno
    };
    Outcome outcome = Outcome::Failed;
    UniqueFd folder;
    QByteArray entry;
    QString refusal;
    int error = 0;

    // The folder as the kernel names it now, and the file in it.
    QString folderPath() const;
    QString path() const;
};

// Resolves path for a save by this process's user, as described above.
SaveName resolveSaveName(const QString& path);

// Where a save of path writes: the end of its chain of symbolic links, every
// link followed under mayFollowLink() for this process's user. Empty when one
// may not be followed or the chain loops; refusal then says why, for the user.
// A name the system cannot look up (a missing folder) comes back as given: the
// save's own open says what is wrong with it.
QString saveDestination(const QString& path, QString* refusal);

class SafeSave
{
public:
    // How the new file is made while it is written. Named is what a file
    // system without unnamed files gives, and lets tests take that way too.
    enum class Temporary { UnnamedWherePossible, Named };

    // What failed, for callers that sort failures into kinds.
    enum class Failure { None, Open, Write, Rename, Refused };

    explicit SafeSave(const QString& name, Temporary temporary = Temporary::UnnamedWherePossible);
    // An uncommitted new file goes; the old file stays as it was.
    ~SafeSave();
    SafeSave(const SafeSave&) = delete;
    SafeSave& operator=(const SafeSave&) = delete;

    // Resolves the name, clears away leftovers of killed saves in the folder
    // and makes the new file. False, with nothing changed anywhere, when the
    // name may not or cannot be saved to (errorString() says why).
    //
    // reopenableByName: the new file keeps the owner's read and write while it
    // is written, whatever the umask, for a writer that opens it again by name
    // (see reopenName()).
    bool open(bool reopenableByName = false);
    // The new file's descriptor while open.
    int fd() const { return mFile.get(); }
    // A name under which the new file can be opened again.
    QString reopenName() const;
    // The mode the file gets in place; by default the old file's, or for a new
    // name the one the umask gave it.
    void setFinalMode(mode_t mode) { mFinalMode = mode & 07777; mFinalModeSet = true; }
    // Narrows the mode the file gets in place (whichever it is) to allowed.
    void restrictFinalMode(mode_t allowed) { mAllowedMode = allowed & 07777; }

    // Syncs the new file, gives it its mode, looks at the name once more
    // (another user's link that appeared there meanwhile stops the save) and
    // renames the new file over the name. True when the file is in place;
    // either way the new file is closed afterwards.
    bool commit();
    // Closes the new file and, while uncommitted, takes it away.
    void discard();
    // Ends the save with a failure of the caller's (its writes failed): the
    // new file goes and commit() can no longer succeed.
    void fail(const QString& why, Failure kind = Failure::Write);

    bool isOpen() const { return mFile.valid(); }
    Failure failure() const { return mFailure; }
    QString errorString() const { return mError; }
    // Why the save was refused for a link or for another user's entry at the
    // name, or empty.
    QString refusal() const { return mFailure == Failure::Refused ? mError : QString(); }
    // Where the file is put, once open() resolved it.
    QString destination() const { return mDestination; }

    // A new, random name of the form that only a save gives its new file:
    // hidden, marked with the program's name, and no other file is taken for
    // one of them.
    static QString temporaryFileName();

private:
    bool setFailure(Failure kind, const QString& why);
    bool putInPlace();
    QString renameRefusal(int error) const;

    QString mName;
    Temporary mTemporary;
    SaveName mTarget;
    QString mDestination;
    UniqueFd mFile;
    QByteArray mNamed; // the new file's name in the folder while it has one
    mode_t mFinalMode = 0;
    bool mFinalModeSet = false;
    mode_t mAllowedMode = 07777;
    Failure mFailure = Failure::None;
    QString mError;
};

// Gives a file its mode; a file system that keeps no modes (the call is not
// supported there) counts as having given it. False with errno set otherwise.
bool setFileMode(int fd, mode_t mode);
