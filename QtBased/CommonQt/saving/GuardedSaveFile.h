// Replacing a file whole through a file device, with every failure seen.
//
// Every save that makes or replaces a file at a path goes through SafeSave,
// which resolves the name as the kernel would and renames its new file over
// the name itself. GuardedSaveFile is that save as a file device, for writers
// of streams, images and documents. A buffered device hands the last bytes to
// the system only when it is flushed, so every writer writes through
// writeToSaveFile() (or checks its own writes) and finishes with
// commitSaveFile(), which flushes and checks before anything is replaced.
#pragma once

#include "saving/FileVersion.h"
#include "saving/SafeSave.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>

// A file device that writes a new file and puts it in place of the old one
// only at commitSaveFile(): a link another user put in a shared folder is
// refused before anything is made, a loop of links is refused, and nothing
// that appears at the name while the file is written can redirect it. Until
// the commit the old file stays as it was; a device destroyed uncommitted
// leaves nothing behind. What a file device would do by the name (remove it,
// rename it, look whether it exists) is not offered: the device has no name
// of its own until the commit.
class GuardedSaveFile : public QFile
{
public:
    explicit GuardedSaveFile(const QString& name);
    ~GuardedSaveFile() override;

    // Opens the new file for writing. False, with nothing changed anywhere,
    // when the name may not or cannot be saved to: errorString() says why,
    // and refusal() too when a link was refused.
    bool open(OpenMode mode) override;
    // The name as the user gave it.
    QString fileName() const override { return mName; }
    // The mode the file gets where it is made new, whatever the umask; a
    // file that is replaced keeps its own (see SafeSave).
    bool setPermissions(Permissions permissions) override;
    // Narrows the mode a file made new gets, whichever it is, to allowed.
    void restrictPermissions(Permissions allowed);

    // Stops the save: the commit then fails and the old file stays.
    void cancelWriting();

    // The device's own error where it has one, otherwise the kind of the
    // save's failure (a refusal reads as one of permissions).
    FileError error() const;

    // Why the save was refused for a link, or for another user's entry at the
    // name, or empty.
    QString refusal() const { return mSave.refusal(); }

    // The commit put the new file in place, even where it then failed (the
    // system did not confirm that it is kept): its words say so themselves.
    bool isInPlace() const { return mSave.isInPlace(); }

    // Keeps a digest of the bytes written, for placedVersion(): taken while
    // they pass where the writer writes them in order, else read back from
    // the new file before it is put in place.
    void keepDigest();
    // The version of the file at the name that the writer last read or wrote
    // there: the commit replaces only a file that still holds those bytes
    // (see SafeSave::replaceOnly()).
    void replaceOnly(const FileVersion& known) { mSave.replaceOnly(known); }
    // The commit failed because the file at the name changed meanwhile.
    bool changedMeanwhile() const { return mSave.failure() == SafeSave::Failure::ChangedMeanwhile; }

    // The file as the commit put it in place, with the digest of its bytes
    // where one was kept; also where the commit then failed (its folder's
    // sync), since the file in place is this one all the same. Unknown where
    // nothing was put in place.
    FileVersion placedVersion() const;

protected:
    // A write that finds no room takes away the leftovers of killed saves in
    // the folder and is tried once more.
    qint64 writeData(const char* data, qint64 length) override;

private:
    friend bool commitSaveFile(GuardedSaveFile& file);
    bool commit();
    bool flushMakingRoom();
    // Keeps the errno of the first failing write of the device until a
    // retry gets every byte through.
    void noteFailure(int error);
    // Why the last write failed, found while the new file is still there.
    QString writeFailureCause() const;
    // Of the new file's bytes, as they stand before the commit.
    QByteArray writtenDigest() const;

    // Closing is the commit's: a writer that closes the device hands its
    // bytes over to it, and the save goes on.
    void close() override;
    bool remove() = delete;
    bool rename(const QString&) = delete;
    bool link(const QString&) = delete;
    bool copy(const QString&) = delete;
    bool exists() const = delete;
    void setFileName(const QString&) = delete;

    QString mName;
    SafeSave mSave;
    bool mClosed = false;   // by a writer, with everything flushed
    QString mCloseFailure;  // why the flush at that close failed
    int mFirstError = 0;    // of the first write that failed, 0 while none did
    // The bytes written in order so far, while a digest is kept.
    std::unique_ptr<ContentDigest> mDigest;
    bool mWrittenInOrder = true;
    QByteArray mPlacedDigest;
};

// Writes all of bytes. False when any of them did not reach the file; the
// file's error() and errorString() then say why.
bool writeToSaveFile(QFileDevice& file, const QByteArray& bytes);

// Puts the new file in place of the old one, only when everything written
// since it was opened (through any stream or writer on the device) reached the
// disk. On false the old file is untouched, the file's errorString() holds the
// cause, and the new file is gone.
bool commitSaveFile(GuardedSaveFile& file);

// Why the open, the last write or the commit of the file failed, for the
// user: the refusal, the system's words ("No space left on device",
// "Permission denied", "File too large") or that it was not written whole.
QString saveFileFailure(const GuardedSaveFile& file);
