// Replacing a file whole through a QSaveFile, with every failure seen.
//
// Qt 5's QSaveFile::commit() pushes out the bytes still in the file's write
// buffer without looking at the result: on a full disk (or past a file-size
// limit) a small file, written wholly into the buffer, becomes an empty or
// short file in place of the old one and the commit reports success. Every
// writer of a QSaveFile therefore writes through writeToSaveFile() (or checks
// its own writes) and finishes with commitSaveFile(), never commit() alone.
//
// A safe save resolves symbolic links itself (the toolkit's save file walks
// the chain and renames its new file over the end), so the kernel never gets
// to refuse a link that another user put in a shared folder, as it would for
// a plain open. Every save that makes or replaces a file at a path therefore
// finds where it writes through saveDestination(), and every QSaveFile is a
// GuardedSaveFile, which does so at its open and again before its commit.
#pragma once

#include <QByteArray>
#include <QSaveFile>
#include <QString>

#include <sys/types.h>

// The kernel's rule for following a symbolic link: one in a folder that is
// sticky and world-writable (a shared folder such as the system's temporary
// folder) is followed only when it belongs to the user who follows it or to
// the folder's owner. Elsewhere every link is followed.
bool mayFollowLink(uid_t linkOwner, uid_t folderOwner, mode_t folderMode, uid_t follower);

// Where a save of path writes: the end of its chain of symbolic links, every
// link of the chain followed under mayFollowLink() for this process's user.
// Empty when one may not be followed; refusal then says why, for the user.
QString saveDestination(const QString& path, QString* refusal);

// A QSaveFile that writes where saveDestination() leads and nowhere else. It
// hands the toolkit the end of the chain, so the toolkit resolves nothing of
// its own; a link another user puts in a shared folder meanwhile is caught
// after the open and before the commit, and the save is refused then with
// nothing replaced.
class GuardedSaveFile : public QSaveFile
{
public:
    explicit GuardedSaveFile(const QString& name);

    // As QSaveFile::open(); false without touching anything when the name
    // leads through a link that may not be followed (refusal() says why).
    bool open(OpenMode mode) override;

    // True while the name still leads where the open found it may write and
    // the toolkit's new file lies there; otherwise the writing is cancelled
    // and refusal() and errorString() say why. commitSaveFile() asks it.
    bool destinationStillSafe();

    // Why the save was refused for a link, or empty.
    QString refusal() const { return mRefusal; }

private:
    bool refuse(const QString& why);

    QString mGiven;
    QString mDestination;
    QString mRefusal;
};

// Writes all of bytes. False when any of them did not reach the file; the
// file's error() and errorString() then say why.
bool writeToSaveFile(QSaveFile& file, const QByteArray& bytes);

// Puts the new file in place of the old one, only when everything written
// since it was opened (through any stream or writer on the device) reached the
// disk and its name still leads where the open found. On false the old file
// is untouched, the file's errorString() holds the cause, and the new file is
// not committed: it is removed when the file is destroyed, so do not commit
// it afterwards.
bool commitSaveFile(GuardedSaveFile& file);

// Why the open, the last write or the commit of the file failed, for the
// user. A write that ends short leaves the toolkit with no error of its own
// ("Unknown error"); the cause is then found out from the disk and the
// process's file size limit.
QString saveFileFailure(const GuardedSaveFile& file);

// Why a file written into folder by a writer that keeps no error of its own
// (a printer's PDF engine) ended short: a full disk, the process's file-size
// limit, or, where neither shows, that it was not written whole.
QString shortWriteCause(const QString& folder);

// The message, followed on a line of its own by the refusal when there is one.
QString withRefusal(const QString& message, const QString& refusal);
