// Developer diagnostics of the older-container reader: texts about oddities a
// file survives (unsupported conversions, missing types). Nothing in the
// program reads them; by default they go to the standard error stream.
#pragma once

#include <functional>
#include <string>

namespace Dovra {

// Formats into a buffer of 1,023 characters (longer texts are cut) and hands
// the text to the current sink.
void diagnostics(const char* format, ...) __attribute__((format(printf, 1, 2)));

using DiagnosticsSink = std::function<void(const std::string&)>;
// Replaces the sink and answers the previous one; an empty sink discards.
DiagnosticsSink setDiagnosticsSink(DiagnosticsSink sink);

} // namespace Dovra
