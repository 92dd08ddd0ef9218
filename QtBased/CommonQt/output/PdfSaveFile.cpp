#include "output/PdfSaveFile.h"

#include "settings/SaveFileChecks.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The trailer of a PDF is a few lines; a kilobyte holds it with room to spare.
constexpr qint64 kTrailerWindow = 1024;

// A save that is still writing holds a lock on its file and touches it with
// every page; one untouched for this long is left over from a save that was
// killed. The age also covers the moment between a named file's creation and
// its lock.
constexpr std::time_t kStaleAge = 10 * 60;

// The new file's name while it has one: hidden, marked with the program's
// name and random enough that no two saves and no person ever pick the same.
constexpr char kTemporaryPrefix[] = ".lumisto-pdf-save-";
constexpr char kTemporarySuffix[] = ".part";
constexpr int kRandomLength = 16;
constexpr char kRandomLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Names are drawn again while they are taken; this many tries never all fail
// but for a cause that trying again would not mend.
constexpr int kNameTries = 100;

QString causeOf(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The name is one a PDF save gives its new file. The rest of the proof that
// the file is a save's leftover, and not something that only looks like one,
// lies in the file itself: a regular file of this user with no second name
// (neither a link nor a hard link to someone's data), untouched for a while
// and not locked by a save that is still writing. It is removed only when the
// name still leads to the very file that was looked at.
bool removeIfStale(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool removed = false;
    struct stat opened;
    struct stat named;
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid() && opened.st_nlink == 1
        && opened.st_mtime + kStaleAge < std::time(nullptr) && ::flock(fd, LOCK_EX | LOCK_NB) == 0
        && ::lstat(name.constData(), &named) == 0 && sameFile(named, opened))
        removed = ::unlink(name.constData()) == 0;
    ::close(fd);
    return removed;
}

int removeStaleIn(const QString& folderPath)
{
    static const QRegularExpression temporary(QStringLiteral("^%1[A-Za-z0-9]{%2}%3$")
                                                  .arg(QRegularExpression::escape(QLatin1String(kTemporaryPrefix)))
                                                  .arg(kRandomLength)
                                                  .arg(QRegularExpression::escape(QLatin1String(kTemporarySuffix))));
    int removed = 0;
    const QDir folder(folderPath);
    for (const QString& entry : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (temporary.match(entry).hasMatch() && removeIfStale(folder.filePath(entry)))
            ++removed;
    }
    return removed;
}

// Leftovers lie beside the name the user gave and beside the end of its
// links, where the new files are made.
void removeStaleBeside(const QString& given, const QString& written)
{
    const QString givenFolder = QFileInfo(given).absolutePath();
    const QString writtenFolder = QFileInfo(written).absolutePath();
    removeStaleIn(givenFolder);
    if (writtenFolder != givenFolder)
        removeStaleIn(writtenFolder);
}

// Gives a new file a fresh name of the save's own form in folder, drawing
// again while a name is taken. make() makes the name and, when it cannot,
// returns false with errno set. Returns the name, or an empty one with the
// cause in error.
template <typename Make>
QString underFreshName(const QString& folder, Make make, QString& error)
{
    for (int i = 0; i < kNameTries; ++i) {
        const QString name = QDir(folder).filePath(PdfSaveFile::temporaryFileName());
        if (make(QFile::encodeName(name)))
            return name;
        if (errno != EEXIST) {
            error = causeOf(errno);
            return QString();
        }
    }
    error = causeOf(EEXIST);
    return QString();
}

// Makes the rename itself last; a file system that cannot sync a folder
// still has the file whole, so a failure here is no failure of the save.
void syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

PdfSaveFile::PdfSaveFile(const QString& target, Temporary temporary)
    : mTarget(QFileInfo(target).absoluteFilePath()), mTemporary(temporary)
{
}

PdfSaveFile::~PdfSaveFile()
{
    discard();
}

QString PdfSaveFile::temporaryFileName()
{
    QString name = QLatin1String(kTemporaryPrefix);
    QRandomGenerator* random = QRandomGenerator::system();
    for (int i = 0; i < kRandomLength; ++i)
        name += QLatin1Char(kRandomLetters[random->bounded(int(sizeof kRandomLetters - 1))]);
    return name + QLatin1String(kTemporarySuffix);
}

bool PdfSaveFile::open()
{
    discard();
    mError.clear();
    mWritten = saveDestination(mTarget, &mError);
    if (mWritten.isEmpty())
        return false;
    // The refusals every other save gives, in the same words and translations.
    const QFileInfo existing(mTarget);
    if (existing.exists() && !existing.isWritable()) {
        mError = QCoreApplication::translate("QSaveFile", "Existing file %1 is not writable").arg(mTarget);
        return false;
    }
    if (existing.isDir()) {
        mError = QCoreApplication::translate("QSaveFile", "Filename refers to a directory");
        return false;
    }
    // A full-size leftover of a killed save may be what filled the disk.
    removeStaleBeside(mTarget, mWritten);

    struct stat old;
    const bool replaces = ::stat(QFile::encodeName(mWritten).constData(), &old) == 0;
    // The old file's mode is given at the commit; until then the new file is
    // the user's alone.
    const mode_t mode = replaces ? 0600 : 0666;
    const QString folder = QFileInfo(mWritten).absolutePath();
    if (mTemporary == Temporary::UnnamedWherePossible) {
        mFd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
        // Other causes (no folder, no permission, a full disk) are the save's.
        if (mFd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            mError = causeOf(errno);
            return false;
        }
    }
    if (mFd < 0) {
        mNamed = underFreshName(
            folder,
            [&](const QByteArray& name) {
                mFd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
                return mFd >= 0;
            },
            mError);
        if (mNamed.isEmpty())
            return false;
    }
    // The printer opens the new file again by name, which a umask without
    // the owner's write would refuse; no umask changes a mode set here. The
    // mode the file was made with is what a new file keeps.
    struct stat made;
    if (::fstat(mFd, &made) != 0 || ::fchmod(mFd, (made.st_mode & 0777) | 0600) != 0) {
        mError = causeOf(errno);
        discard();
        return false;
    }
    mFinalMode = int((replaces ? old.st_mode : made.st_mode) & 0777);
    // The lock tells another save's clean-up that this file is still being
    // written; it holds while the file has a name, during the rename at the
    // commit and, where no unnamed file was to be had, all along.
    ::flock(mFd, LOCK_EX | LOCK_NB);
    return true;
}

QString PdfSaveFile::partialFileName() const
{
    // The printer opens its output by name and writes through a descriptor of
    // its own into the same file.
    return mFd >= 0 ? QStringLiteral("/proc/self/fd/%1").arg(mFd) : QString();
}

bool PdfSaveFile::commit(bool printEndedCleanly)
{
    if (mFd < 0) {
        if (mError.isEmpty())
            mError = QCoreApplication::translate("PdfSaveFile", "The file could not be written whole.");
        return false;
    }
    const QString folder = QFileInfo(mWritten).absolutePath();
    bool saved = false;
    if (!printEndedCleanly || !isCompletePdf(partialFileName()))
        mError = shortWriteCause(folder);
    else if (::fchmod(mFd, mode_t(mFinalMode)) != 0)
        mError = causeOf(errno);
    else if (::fsync(mFd) != 0)
        // The printer's writes went through a descriptor of its own: a late
        // failure of theirs shows only here.
        mError = causeOf(errno);
    else
        saved = putInPlace(folder);
    discard();
    return saved;
}

bool PdfSaveFile::putInPlace(const QString& folder)
{
    // A link another user put at the name since the open is refused as it
    // would have been then. (One put there after this look is replaced by the
    // rename, which follows no link.)
    if (saveDestination(mTarget, &mError).isEmpty())
        return false;
    if (mNamed.isEmpty()) {
        // An unnamed file is given a name beside the target first: a new name
        // cannot be made over an existing one, a rename can.
        const QByteArray self = QFile::encodeName(partialFileName());
        mNamed = underFreshName(
            folder,
            [&](const QByteArray& name) {
                return ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0;
            },
            mError);
        if (mNamed.isEmpty())
            return false;
    }
    if (::rename(QFile::encodeName(mNamed).constData(), QFile::encodeName(mWritten).constData()) != 0) {
        mError = causeOf(errno);
        return false;
    }
    mNamed.clear();
    syncFolder(folder);
    return true;
}

QString PdfSaveFile::errorString() const
{
    return mError;
}

void PdfSaveFile::discard()
{
    if (mFd < 0)
        return;
    if (!mNamed.isEmpty()) {
        // Only while the name still leads to this very file.
        const QByteArray name = QFile::encodeName(mNamed);
        struct stat opened;
        struct stat named;
        if (::fstat(mFd, &opened) == 0 && ::lstat(name.constData(), &named) == 0 && sameFile(opened, named))
            ::unlink(name.constData());
        mNamed.clear();
    }
    ::close(mFd);
    mFd = -1;
}

bool PdfSaveFile::isCompletePdf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    if (size < 16)
        return false;
    if (file.read(5) != QByteArrayLiteral("%PDF-"))
        return false;
    const qint64 start = qMax<qint64>(0, size - kTrailerWindow);
    if (!file.seek(start))
        return false;
    const QByteArray tail = file.readAll();
    if (tail.size() != size - start)
        return false;
    const QByteArray end = tail.trimmed();
    if (!end.endsWith(QByteArrayLiteral("%%EOF")))
        return false;
    const int keyword = end.lastIndexOf(QByteArrayLiteral("startxref"));
    if (keyword < 0)
        return false;
    const QByteArray digits =
        end.mid(keyword + 9, end.size() - 5 - keyword - 9).trimmed();
    bool ok = false;
    const qint64 offset = digits.toLongLong(&ok);
    if (!ok || offset <= 0 || offset >= start + keyword)
        return false;
    // The offset must land on the cross-reference table, which a cut file
    // cannot have at a place it names after it was cut.
    if (!file.seek(offset))
        return false;
    return file.read(4) == QByteArrayLiteral("xref");
}
