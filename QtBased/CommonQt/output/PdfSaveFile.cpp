#include "output/PdfSaveFile.h"

#include "settings/DataFolders.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The trailer of a PDF is a few lines; a kilobyte holds it with room to spare.
constexpr qint64 kTrailerWindow = 1024;

bool syncToDisk(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

} // namespace

PdfSaveFile::PdfSaveFile(const QString& target) : mTarget(QFileInfo(target).absoluteFilePath()) {}

PdfSaveFile::~PdfSaveFile() = default;

bool PdfSaveFile::open()
{
    const QFileInfo target(mTarget);
    mPartial = std::make_unique<QTemporaryFile>(
        target.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName())));
    if (!mPartial->open()) {
        mPartial.reset();
        return false;
    }
    // The printer opens the file by its name.
    mPartial->close();
    return true;
}

QString PdfSaveFile::partialFileName() const
{
    return mPartial ? mPartial->fileName() : QString();
}

bool PdfSaveFile::commit(bool printEndedCleanly)
{
    if (!mPartial)
        return false;
    const QString partial = mPartial->fileName();
    if (!printEndedCleanly || !isCompletePdf(partial) || !syncToDisk(partial))
        return false;
    // The temporary file is private; the saved one gets the mode of every data file.
    QFile::setPermissions(partial, dataFilePermissions());
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(mTarget).constData()) != 0)
        return false;
    mPartial->setAutoRemove(false);
    mPartial.reset();
    return true;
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
