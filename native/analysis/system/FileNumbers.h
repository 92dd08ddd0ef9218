// Numbers in files are written and read in the C locale's notation, whatever
// locale the process or the calling thread has been given.
#pragma once

#include <locale.h>

namespace OstrelNative {

// strtod in the C locale's notation.
double fileNumberToDouble(const char* text, char** end = nullptr);

// While it lives, the calling thread's C library formats and reads numbers in
// the C locale's notation, for libraries that print numbers into files
// through it and take no locale of their own.
class FileNumberScope
{
public:
    FileNumberScope();
    ~FileNumberScope();
    FileNumberScope(const FileNumberScope&) = delete;
    FileNumberScope& operator=(const FileNumberScope&) = delete;

private:
    locale_t mPrevious;
};

} // namespace OstrelNative
