#include "system/DebugTrace.h"

#include <cstdarg>
#include <cstdio>

void debugTrace(const char* format, ...)
{
    if (!format)
        return;
    char buffer[1024];
    va_list args;
    va_start(args, format);
    // vsnprintf never writes past the buffer; longer texts are cut.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // Handed over as data, never as a format of its own.
    std::fputs(buffer, stderr);
}
