#include "TIFFException.h"

#include "saving/GuardedSaveFile.h"
#include "saving/SaveTexts.h"

#include <QIODevice>
#include <QString>

TIFFException::TIFFException(const QString& message) : OstrelNative::Exception(message) {}
TIFFException::~TIFFException() = default;

TIFFException tiffWriteError(const QIODevice* device)
{
    // A save knows more than its device: a short write leaves the device
    // without an error of its own.
    QString cause;
    if (const auto* save = dynamic_cast<const GuardedSaveFile*>(device))
        cause = saveFileFailure(*save);
    else if (device)
        cause = device->errorString();
    return TIFFException(withCause(QStringLiteral("Write error"), cause));
}
