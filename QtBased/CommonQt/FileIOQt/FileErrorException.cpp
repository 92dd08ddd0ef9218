#include "FileErrorException.h"

#include "saving/GuardedSaveFile.h"
#include "saving/SaveTexts.h"

#include <QIODevice>

#include <cerrno>

QString fileErrorText(int code)
{
    switch (code) {
    case 0: return QStringLiteral("No error occurred.");
    case 1: return QStringLiteral("An error occurred when reading from the file.");
    case 2: return QStringLiteral("An error occurred when writing to the file.");
    case 3: return QStringLiteral("A fatal error occurred.");
    case 4: return QStringLiteral("A resource error occurred.");
    case 5: return QStringLiteral("The file could not be opened.");
    case 6: return QStringLiteral("The operation was aborted.");
    case 7: return QStringLiteral("A timeout occurred.");
    case 8: return QStringLiteral("An unspecified error occurred.");
    case 9: return QStringLiteral("The file could not be removed.");
    case 10: return QStringLiteral("The file could not be renamed.");
    case 11: return QStringLiteral("The position in the file could not be changed.");
    case 12: return QStringLiteral("The file could not be resized.");
    case 13: return QStringLiteral("The file could not be accessed.");
    case 14: return QStringLiteral("The file could not be copied.");
    default: return QStringLiteral("An unknown error occurred.");
    }
}

FileErrorException::FileErrorException(const QString& message, const QIODevice* device, int systemError)
{
    QString text = message;
    bool recorded = false;
    if (const auto* file = qobject_cast<const QFileDevice*>(device)) {
        mErrorCode = file->error();
        recorded = mErrorCode != QFileDevice::NoError;
    }
    // A save that failed before or after its device was open keeps the kind
    // of its failure itself; a refusal is one of access, as the kernel's is.
    // Its cause is the save's: a short write leaves the device without one.
    const auto* save = dynamic_cast<const GuardedSaveFile*>(device);
    if (save) {
        mErrorCode = save->error();
        recorded = mErrorCode != QFileDevice::NoError;
    }
    // A write the device took for a short success (the system wrote part of
    // it, then refused the rest) leaves the device without an error.
    if (!recorded && systemError != 0)
        mErrorCode = systemError == ENOSPC ? QFileDevice::ResourceError : QFileDevice::WriteError;
    else if (!recorded)
        mErrorCode = QFileDevice::UnspecifiedError;
    // A file that took the old one's place was written whole, and a refusal
    // says what happened and that nothing was written: the save's own
    // account is the whole message.
    if (save && (save->isInPlace() || !save->refusal().isEmpty())) {
        setMessage(saveFileFailure(*save).toStdWString());
        return;
    }
    text += QLatin1Char('\n') + fileErrorText(mErrorCode);
    if (save && (recorded || systemError == 0)) {
        setMessage(withCause(text, saveFileFailure(*save)).toStdWString());
        return;
    }
    const QString cause = device ? device->errorString() : QString();
    if (recorded && !cause.isEmpty() && cause != QLatin1String("Unknown error"))
        text += QLatin1Char('\n') + cause;
    else if (systemError != 0)
        text += QLatin1Char('\n') + causeOf(systemError);
    setMessage(text.toStdWString());
}

FileErrorException FileErrorException::ofFailedSave(const GuardedSaveFile& save)
{
    FileErrorException error(QString(), &save);
    error.setMessage(saveFileFailure(save).toStdWString());
    return error;
}

FileErrorException::~FileErrorException() = default;
