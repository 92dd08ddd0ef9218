#include "output/PdfSaveFile.h"

#include "settings/SaveFileChecks.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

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
// killed. The age also covers the moment between a temporary file's creation
// and its lock.
constexpr std::time_t kStaleAge = 10 * 60;

QString causeOf(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Where a save of path really writes: the end of its chain of symbolic links,
// as QSaveFile finds it.
QString finalTarget(const QString& path)
{
    QFileInfo info(path);
    for (int depth = 0; depth < 128 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.isSymLink() ? path : info.absoluteFilePath();
}

// A visible name like a save file's may also be the user's own copy (a
// "report.pdf.backup"): it is taken for a leftover only while it holds no
// whole PDF, as a save that was killed before its end leaves it.
bool unfinishedPdf(int fd)
{
    char head[5] = {};
    const ssize_t got = ::pread(fd, head, sizeof head, 0);
    if (got == 0)
        return true;
    return got == sizeof head && std::memcmp(head, "%PDF-", sizeof head) == 0
        && !PdfSaveFile::isCompletePdf(QStringLiteral("/proc/self/fd/%1").arg(fd));
}

bool removeIfStale(const QString& path, bool hidden)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool removed = false;
    struct stat opened;
    struct stat named;
    // A lock that cannot be had belongs to a save that is still writing.
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid()
        && opened.st_mtime + kStaleAge < std::time(nullptr) && ::flock(fd, LOCK_EX | LOCK_NB) == 0
        && (hidden || unfinishedPdf(fd))
        && ::lstat(name.constData(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
        removed = ::unlink(name.constData()) == 0;
    ::close(fd);
    return removed;
}

int removeStaleBeside(const QString& target)
{
    const QFileInfo info(target);
    const QRegularExpression temporary(QStringLiteral("^\\.?%1\\.[A-Za-z0-9]{6}$")
                                           .arg(QRegularExpression::escape(info.fileName())));
    int removed = 0;
    const QDir folder = info.absoluteDir();
    for (const QString& entry : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (temporary.match(entry).hasMatch() && removeIfStale(folder.filePath(entry), entry.startsWith(QLatin1Char('.'))))
            ++removed;
    }
    return removed;
}

} // namespace

PdfSaveFile::PdfSaveFile(const QString& target) : mTarget(QFileInfo(target).absoluteFilePath()) {}

PdfSaveFile::~PdfSaveFile() = default;

int PdfSaveFile::removeStaleTemporaryFiles(const QString& target)
{
    const QString given = QFileInfo(target).absoluteFilePath();
    const QString written = finalTarget(given);
    int removed = removeStaleBeside(given);
    if (written != given)
        removed += removeStaleBeside(written);
    return removed;
}

bool PdfSaveFile::open()
{
    mError.clear();
    // A full-size leftover of a killed save may be what filled the disk.
    removeStaleTemporaryFiles(mTarget);
    mFile = std::make_unique<QSaveFile>(mTarget);
    if (!mFile->open(QIODevice::WriteOnly)) {
        mError = saveFileFailure(*mFile);
        mFile.reset();
        return false;
    }
    // Where the new file has a name of its own (a file system without unnamed
    // files), the lock keeps another save's clean-up away from it.
    ::flock(mFile->handle(), LOCK_EX | LOCK_NB);
    return true;
}

QString PdfSaveFile::partialFileName() const
{
    // The printer opens its output by name and writes through a descriptor of
    // its own into the same file.
    return mFile ? QStringLiteral("/proc/self/fd/%1").arg(mFile->handle()) : QString();
}

bool PdfSaveFile::commit(bool printEndedCleanly)
{
    if (!mFile) {
        if (mError.isEmpty())
            mError = QCoreApplication::translate("PdfSaveFile", "The file could not be written whole.");
        return false;
    }
    bool saved = false;
    if (!printEndedCleanly || !isCompletePdf(partialFileName()))
        mError = saveFileFailure(*mFile);
    else if (::fsync(mFile->handle()) != 0)
        // The printer's writes went past the save file's own buffer: a late
        // failure of theirs shows only here.
        mError = causeOf(errno);
    else if (!commitSaveFile(*mFile))
        mError = saveFileFailure(*mFile);
    else
        saved = true;
    // Uncommitted, the new file goes with the save file; the target stays as it was.
    mFile.reset();
    return saved;
}

QString PdfSaveFile::errorString() const
{
    return mError;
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
