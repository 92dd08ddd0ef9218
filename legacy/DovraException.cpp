/*
 * Turns numeric failure codes into message texts, and system error numbers into those codes. The
 * file exception looks up its text when constructed, so a code outside the table gets the
 * catch-all text while code() still returns the number as given.
 */
#include "DovraException.h"

#include <cerrno>
#include <iterator>

namespace Dovra {

namespace {
// The position is the ErrorCode value, so a text inserted in the middle would shift the meaning of
// those after it. Some neighbours share a text, such as 6 and 7, and only the code tells them
// apart.
const char* const kTexts[] = {
    "no error",
    "Corrupted file: unexpected end of file.",
    "Internal error: File segment not found.",
    "Internal error: Segment table full.",
    "No space on device (disk full).",
    "You do not have permission to perform this operation.",
    "Unrecognized file format.",
    "Unrecognized file format.",
    "Internal error: unknown record type.",
    "Memory full.",
    "Memory full.",
    "Corrupted file: bad file format.",
    "Corrupted file: bad file format.",
    "File not found.",
    "Hardware failure: physical I/O error",
    "Internal error: device not found",
    "Internal error: all file handles are used. Close some images.",
    "Unrecognized error",
    "Unable to proceed: file is a directory.",
    "Too many symbolic links",
    "File name is too long.",
    "Loop in symbolic links.",
    "Internal error: dile format dictionary is bad.",
    "Internal error: block already exists.",
    "Internal error: block not found.",
    "Internal error: block table full.",
    "Internal error: no more information.",
    "Internal error: file not open",
    "Internal error: bad file number",
    "Operation cancelled",
    "Old format file",
    "Corrupted file: bad checksum",
};
constexpr std::size_t kDetailLimit = 127;
} // namespace

const char* errorText(int code)
{
    // The table holds codes 0 to 31, so -1 and 32 both take the catch-all text.
    if (code < 0 || code >= static_cast<int>(std::size(kTexts)))
        return kTexts[kUnrecognizedError];
    return kTexts[code];
}

int codeFromErrno(int systemError, int fallback)
{
    switch (systemError) {
    case 0:
        return fallback;
    case ENOENT:
        return kFileNotFound;
    case ENOMEM:
        return kNoMemory;
    case EACCES:
        return kPermission;
    case ENOSPC:
        return kDiskFull;
    case ENFILE:
    case EMFILE:
        return kTooManyFiles;
    default:
        return kUnrecognizedError;
    }
}

DovraException::~DovraException() = default;

// substr() copies what there is, so a shorter or empty detail is kept whole.
CVLSFileException::CVLSFileException(int code, const std::string& detail)
    : DovraException(errorText(code)), mCode(code), mDetail(detail.substr(0, kDetailLimit))
{
}

CVLSFileException::~CVLSFileException() = default;

CVLWin32ErrorException::~CVLWin32ErrorException() = default;

} // namespace Dovra
