// A failed file operation of the document files: the message, a line feed and
// the text of the file's error code at the moment of the failure, followed by
// the system's own text of the cause when the file has one ("No space left on
// device", "File too large").
#pragma once

#include "system/Exception.h"

#include <QFileDevice>
#include <QString>

class QIODevice;

class GuardedSaveFile;

class FileErrorException : public OstrelNative::Exception
{
public:
    // The code and the cause are taken from the device when it is a file
    // that recorded an error; otherwise from systemError (an errno value)
    // when given, else the code is that of an unspecified error.
    FileErrorException(const QString& message, const QIODevice* device, int systemError = 0);
    FileErrorException(const FileErrorException& other) = default;
    FileErrorException& operator=(const FileErrorException& other) = default;
    ~FileErrorException() override;

    int errorCode() const { return mErrorCode; }

    // A save whose commit failed: the save's own account (a refusal that
    // wrote nothing, a full medium, what became of the old content) is the
    // whole message, the cause alone.
    static FileErrorException ofFailedSave(const GuardedSaveFile& save);

private:
    int mErrorCode = QFileDevice::UnspecifiedError;
};

// The text of a QFileDevice::FileError code.
QString fileErrorText(int code);
