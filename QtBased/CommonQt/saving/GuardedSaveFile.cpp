#include "saving/GuardedSaveFile.h"

#include "saving/SaveTexts.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace {

mode_t modeOf(QFileDevice::Permissions permissions)
{
    using P = QFileDevice::Permission;
    mode_t mode = 0;
    const std::pair<QFileDevice::Permissions, mode_t> bits[] = {
        {P::ReadOwner | P::ReadUser, S_IRUSR}, {P::WriteOwner | P::WriteUser, S_IWUSR},
        {P::ExeOwner | P::ExeUser, S_IXUSR},   {P::ReadGroup, S_IRGRP},
        {P::WriteGroup, S_IWGRP},              {P::ExeGroup, S_IXGRP},
        {P::ReadOther, S_IROTH},               {P::WriteOther, S_IWOTH},
        {P::ExeOther, S_IXOTH},
    };
    for (const auto& bit : bits) {
        if (permissions & bit.first)
            mode |= bit.second;
    }
    return mode;
}

} // namespace

GuardedSaveFile::GuardedSaveFile(const QString& name)
    : mName(name), mSave(name)
{
}

GuardedSaveFile::~GuardedSaveFile()
{
    // The device lets go of the save's descriptor before the save closes it.
    if (isOpen())
        QFile::close();
    mSave.discard();
}

bool GuardedSaveFile::open(OpenMode mode)
{
    if (isOpen() || (mode & (ReadOnly | Append)) || !(mode & WriteOnly)) {
        setErrorString(QCoreApplication::translate("QSaveFile", "QSaveFile::open: Unsupported open mode"));
        return false;
    }
    unsetError();
    mClosed = false;
    mCloseFailure.clear();
    mFirstError = 0;
    if (mDigest)
        mDigest.reset(new ContentDigest);
    mWrittenInOrder = true;
    mPlacedDigest.clear();
    if (!mSave.open()) {
        setErrorString(mSave.errorString());
        return false;
    }
    if (!QFile::open(mSave.fd(), mode | Truncate, DontCloseHandle)) {
        mSave.fail(errorString(), SafeSave::Failure::Open);
        return false;
    }
    return true;
}

bool GuardedSaveFile::setPermissions(Permissions permissions)
{
    mSave.setNewFileMode(modeOf(permissions));
    return true;
}

void GuardedSaveFile::restrictPermissions(Permissions allowed)
{
    mSave.restrictNewFileMode(modeOf(allowed));
}

void GuardedSaveFile::cancelWriting()
{
    if (isOpen())
        QFile::close();
    mClosed = false;
    mSave.fail(QCoreApplication::translate("QSaveFile", "Writing canceled by application"));
    setErrorString(mSave.errorString());
}

QFileDevice::FileError GuardedSaveFile::error() const
{
    const FileError own = QFile::error();
    if (own != NoError)
        return own;
    switch (mSave.failure()) {
    case SafeSave::Failure::None: return NoError;
    case SafeSave::Failure::Open: return OpenError;
    case SafeSave::Failure::Write: return WriteError;
    case SafeSave::Failure::Rename: return RenameError;
    case SafeSave::Failure::Refused: return PermissionsError;
    case SafeSave::Failure::ChangedMeanwhile: return RenameError;
    }
    return UnspecifiedError;
}

void GuardedSaveFile::keepDigest()
{
    if (!mDigest)
        mDigest.reset(new ContentDigest);
}

FileVersion GuardedSaveFile::placedVersion() const
{
    struct stat info;
    if (!mSave.placedFile(&info))
        return FileVersion();
    FileVersion placed(info);
    placed.digest = mPlacedDigest;
    return placed;
}

qint64 GuardedSaveFile::writeData(const char* data, qint64 length)
{
    // Where the bytes go: a writer that goes back to patch what it wrote
    // leaves the digest to be read from the file.
    const qint64 at = pos();
    errno = 0;
    qint64 done = QFile::writeData(data, length);
    if (done != length) {
        noteFailure(errno);
        if (mSave.makeRoom()) {
            unsetError();
            // A failed flush of the buffer took none of these bytes; a direct
            // write that ended short took some.
            if (done < 0) {
                done = QFile::writeData(data, length);
            } else {
                const qint64 more = QFile::writeData(data + done, length - done);
                done = more < 0 ? done : done + more;
            }
            if (done == length)
                mFirstError = 0;
        }
    }
    if (mDigest && mWrittenInOrder) {
        if (at == mDigest->length() && done > 0)
            mDigest->add(data, done);
        else if (done != 0)
            mWrittenInOrder = false;
    }
    // A write that ends short leaves the device without a cause of its own:
    // it is found now, while the new file still takes its room.
    if (done != length) {
        setErrorString(writeFailureCause());
        errno = mSave.writeError(mFirstError);
    }
    return done;
}

void GuardedSaveFile::noteFailure(int error)
{
    if (mFirstError == 0)
        mFirstError = error;
}

bool GuardedSaveFile::flushMakingRoom()
{
    errno = 0;
    if (flush())
        return true;
    noteFailure(errno);
    // What the flush could not write stays in the buffer for another try.
    if (!mSave.makeRoom())
        return false;
    unsetError();
    if (!flush())
        return false;
    mFirstError = 0;
    return true;
}

QString GuardedSaveFile::writeFailureCause() const
{
    // The first failing write's own cause, whatever a retry met after it.
    if (mFirstError != 0)
        return mSave.writeFailure(mFirstError);
    const QString reported = errorString();
    if (QFile::error() != NoError && !reported.isEmpty() && reported != QLatin1String("Unknown error"))
        return reported;
    return mSave.shortWriteCause();
}

void GuardedSaveFile::close()
{
    if (!isOpen())
        return;
    // A writer that closes the device is done with it; the commit decides.
    if (QFile::error() != NoError || !flushMakingRoom())
        mCloseFailure = writeFailureCause();
    QFile::close();
    mClosed = true;
}

bool GuardedSaveFile::commit()
{
    QString cause;
    if (isOpen()) {
        // A failed write of a stream or image writer on the device leaves only
        // the device's error behind; a failure of the buffered tail shows only
        // in the flush. Either way the cause is found while the new file still
        // takes its room on the disk.
        if (QFile::error() != NoError || !flushMakingRoom())
            cause = writeFailureCause();
        QFile::close();
    } else if (mClosed) {
        cause = mCloseFailure;
    } else {
        if (mSave.failure() == SafeSave::Failure::None)
            mSave.fail(notWrittenWhole());
        setErrorString(mSave.errorString());
        return false;
    }
    mClosed = false;
    if (!cause.isEmpty()) {
        mSave.fail(cause, QFile::error() == OpenError ? SafeSave::Failure::Open : SafeSave::Failure::Write);
        setErrorString(cause);
        return false;
    }
    if (mDigest) {
        mPlacedDigest = writtenDigest();
        mSave.setContentDigest(mPlacedDigest);
    }
    if (!mSave.commit()) {
        setErrorString(mSave.errorString());
        return false;
    }
    return true;
}

QByteArray GuardedSaveFile::writtenDigest() const
{
    struct stat written;
    if (mWrittenInOrder && ::fstat(mSave.fd(), &written) == 0 && written.st_size == mDigest->length())
        return mDigest->result();
    return ContentDigest::ofFile(mSave.fd());
}

bool writeToSaveFile(QFileDevice& file, const QByteArray& bytes)
{
    return file.write(bytes) == bytes.size();
}

bool commitSaveFile(GuardedSaveFile& file)
{
    return file.commit();
}

QString saveFileFailure(const GuardedSaveFile& file)
{
    if (!file.refusal().isEmpty())
        return file.refusal();
    const QString reported = file.errorString();
    if (!reported.isEmpty() && reported != QLatin1String("Unknown error"))
        return reported;
    return notWrittenWhole();
}
