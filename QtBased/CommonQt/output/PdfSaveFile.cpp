#include "output/PdfSaveFile.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

namespace {

// The trailer of a PDF is a few lines; a kilobyte holds it with room to spare.
constexpr qint64 kTrailerWindow = 1024;

} // namespace

PdfSaveFile::PdfSaveFile(const QString& target, Temporary temporary)
    : mSave(target, temporary)
{
}

bool PdfSaveFile::open()
{
    return mSave.open(SafeSave::Reopening::ByName);
}

QString PdfSaveFile::partialFileName() const
{
    // The printer opens its output by name and writes through a descriptor of
    // its own into the same file.
    return mSave.reopenName();
}

bool PdfSaveFile::commit(bool printEndedCleanly)
{
    if (mSave.isOpen() && (!printEndedCleanly || !isCompletePdf(partialFileName())))
        mSave.fail(mSave.shortWriteCause());
    return mSave.commit();
}

QString PdfSaveFile::errorString() const
{
    return mSave.errorString();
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
