/*
 * Lets stream and image writers work on an ordinary QFile device while mSave does the opening,
 * committing and discarding. open() starts the save and lays the device over its descriptor,
 * writes pass through the device's buffer, and commit() flushes and closes the device before it
 * hands over to mSave. Errors can sit in the device or in mSave, so error() and saveFileFailure()
 * join the two. The free functions at the end turn a failed write into words for the user.
 */
#include "saving/SaveFileChecks.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <utility>

namespace {

// Qt tells the owner from the current user, while a POSIX mode has one set of bits for both, so
// either flag of a pair sets the bit. ReadOwner, WriteOwner and ReadGroup together give 0400 +
// 0200 + 0040 = 0640.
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
    // ReadWrite contains ReadOnly and is turned away by that bit; WriteOnly, alone or with Text,
    // passes.
    if (isOpen() || (mode & (ReadOnly | Append)) || !(mode & WriteOnly)) {
        setErrorString(QCoreApplication::translate("QSaveFile", "QSaveFile::open: Unsupported open mode"));
        return false;
    }
    unsetError();
    if (!mSave.open()) {
        setErrorString(mSave.errorString());
        return false;
    }
    // DontCloseHandle keeps the descriptor in mSave's ownership: closing the device leaves it open
    // for mSave to finish with.
    if (!QFile::open(mSave.fd(), mode | Truncate, DontCloseHandle)) {
        mSave.fail(errorString(), SafeSave::Failure::Open);
        return false;
    }
    return true;
}

// The result is true whatever is asked, since the mode is only handed to mSave here.
bool GuardedSaveFile::setPermissions(Permissions permissions)
{
    mSave.setFinalMode(modeOf(permissions));
    return true;
}

void GuardedSaveFile::restrictPermissions(Permissions allowed)
{
    mSave.restrictFinalMode(modeOf(allowed));
}

// A later commit() finds the device closed and returns false. The error text is set last because
// closing the device can clear it.
void GuardedSaveFile::cancelWriting()
{
    if (isOpen())
        QFile::close();
    mSave.fail(QCoreApplication::translate("QSaveFile", "Writing canceled by application"));
    setErrorString(mSave.errorString());
}

// The device's own error comes first; mSave is asked only when the device has none. If the rename
// fails in commit(), the device was already closed cleanly, so the answer comes from mSave as
// RenameError.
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
    }
    return UnspecifiedError;
}

bool GuardedSaveFile::commit()
{
    if (!isOpen()) {
        // Reached when the device was never opened, failed to open or was closed by
        // cancelWriting(). A failure already recorded keeps its own text; only a save without one
        // gets this general text.
        if (mSave.failure() == SafeSave::Failure::None)
            mSave.fail(QCoreApplication::translate("SaveFileChecks", "The file could not be written whole."));
        setErrorString(mSave.errorString());
        return false;
    }
    // A failed write of a stream or image writer on the device leaves only
    // the device's error behind; a failure of the buffered tail shows only in
    // the flush.
    if (QFile::error() != NoError || !flush()) {
        // Text and kind are taken before the close, which can reset both.
        const QString cause = errorString();
        const FileError kind = QFile::error();
        QFile::close();
        mSave.fail(cause, kind == OpenError ? SafeSave::Failure::Open : SafeSave::Failure::Write);
        setErrorString(cause);
        return false;
    }
    // The flush above has emptied the buffer, so this close has nothing left to write that could
    // fail unseen.
    QFile::close();
    if (!mSave.commit()) {
        setErrorString(mSave.errorString());
        return false;
    }
    return true;
}

// A short count and the -1 of a failed write both differ from the size. True may still mean that
// bytes wait in the buffer; commit() finds out whether they could be written.
bool writeToSaveFile(QFileDevice& file, const QByteArray& bytes)
{
    return file.write(bytes) == bytes.size();
}

bool commitSaveFile(GuardedSaveFile& file)
{
    return file.commit();
}

// Goes from the surest cause to a guess: the refusal, then a reported error with real words, then
// what the state of the disk suggests. Qt's "Unknown error" tells the user nothing, so it counts
// as no report.
QString saveFileFailure(const GuardedSaveFile& file)
{
    if (!file.refusal().isEmpty())
        return file.refusal();
    const QString reported = file.errorString();
    if (file.error() != QFileDevice::NoError && !reported.isEmpty() && reported != QLatin1String("Unknown error"))
        return reported;
    return shortWriteCause(QFileInfo(file.fileName()).absolutePath());
}

QString withCause(const QString& message, const QString& cause)
{
    return cause.isEmpty() ? message : message + QLatin1Char('\n') + cause;
}

// Looks for a likely cause after the fact. A full disk is named before a file size limit, and a
// failing statvfs() or getrlimit() just passes on to the next answer.
QString shortWriteCause(const QString& folder)
{
    struct statvfs disk;
    // f_bavail counts the blocks open to ordinary users, so a disk with only reserved blocks left
    // counts as full.
    if (::statvfs(QFile::encodeName(folder).constData(), &disk) == 0 && disk.f_bavail == 0)
        return QString::fromLocal8Bit(std::strerror(ENOSPC));
    struct rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        return QString::fromLocal8Bit(std::strerror(EFBIG));
    return QCoreApplication::translate("SaveFileChecks", "The file could not be written whole.");
}
