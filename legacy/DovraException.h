// Failures of the older-container reader. The family stands apart from the
// analysis library's exceptions: callers outside the reader catch it at their
// edge. Codes index one fixed table of texts; a code never changes meaning.
#pragma once

#include <string>

namespace Dovra {

enum ErrorCode : int {
    kNoError = 0,
    kUnexpectedEnd = 1,
    kSegmentNotFoundInternal = 2,
    kSegmentTableFull = 3,
    kDiskFull = 4,
    kPermission = 5,
    kUnrecognizedFormat = 6,
    kBadByteOrder = 7,
    kUnknownRecordType = 8,
    kAllocationRefused = 9,
    kNoMemory = 10,
    kBadCensus = 11,
    kBadFormat = 12,
    kFileNotFound = 13,
    kIoFailure = 14,
    kDeviceNotFound = 15,
    kTooManyFiles = 16,
    kUnrecognizedError = 17,
    kIsDirectory = 18,
    kTooManySymlinks = 19,
    kNameTooLong = 20,
    kSymlinkLoop = 21,
    kBadDictionary = 22,
    kBlockExists = 23,
    kBlockNotFound = 24,
    kBlockTableFull = 25,
    kNoMoreInformation = 26,
    kFileNotOpen = 27,
    kBadFileNumber = 28,
    kCancelled = 29,
    kOldFormat = 30,
    kBadChecksum = 31,
    // The header's byte order is reported under the unknown-type code.
    kBadHeaderByteOrder = kUnknownRecordType,
};

// The table text of a code; codes outside the table read "Unrecognized error".
const char* errorText(int code);

// Table code of a system error number: ENOENT 13, ENOMEM 10, EACCES 5,
// ENOSPC 4, ENFILE and EMFILE 16, anything else 17. A failed call that left
// no error number (0) is still a failure, so 0 maps to `fallback`.
int codeFromErrno(int systemError, int fallback = kUnexpectedEnd);

class DovraException
{
public:
    DovraException() = default;
    explicit DovraException(std::string message) : mMessage(std::move(message)) {}
    virtual ~DovraException();

    const std::string& message() const { return mMessage; }

private:
    std::string mMessage;
};

class CVLSFileException : public DovraException
{
public:
    // The detail is kept to at most 127 characters.
    explicit CVLSFileException(int code, const std::string& detail = std::string());
    ~CVLSFileException() override;

    int code() const { return mCode; }
    const std::string& detail() const { return mDetail; }

private:
    int mCode;
    std::string mDetail;
};

// Creating or mapping a view of a file failed.
class CVLWin32ErrorException : public DovraException
{
public:
    CVLWin32ErrorException() = default;
    ~CVLWin32ErrorException() override;
};

} // namespace Dovra
