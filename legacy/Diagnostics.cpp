/*
 * Formats printf-style messages and hands them to one replaceable, program-wide sink that sending
 * and replacing both reach through the same accessor.
 */
#include "Diagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <utility>

namespace Dovra {

namespace {
DiagnosticsSink& currentSink()
{
    // Built on first use, so a message sent during static initialisation still finds a sink.
    static DiagnosticsSink sink = [](const std::string& text) { std::fputs(text.c_str(), stderr); };
    return sink;
}
} // namespace

void diagnostics(const char* format, ...)
{
    DiagnosticsSink& sink = currentSink();
    if (!sink || !format)
        return;
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    sink(std::string(buffer));
}

DiagnosticsSink setDiagnosticsSink(DiagnosticsSink sink)
{
    DiagnosticsSink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

} // namespace Dovra
