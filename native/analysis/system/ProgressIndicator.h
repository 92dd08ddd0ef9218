// The one progress sink of the program. Long operations report through a
// pointer to it that may be null; the library never owns one and never knows
// what displays it, so it carries no widget type.
#pragma once

#include <string>

namespace OstrelNative {

class ProgressIndicator
{
public:
    virtual ~ProgressIndicator() {}

    virtual void setText(std::wstring text) = 0;
    // Progress back to zero, cancel request cleared, display shown.
    virtual void start() = 0;
    // Fraction 0 to 1. Implementations let pending user-interface events run,
    // so callers must expect repainting between two calls.
    virtual void setProgress(double fraction) = 0;
    virtual void finish() = 0;
    virtual bool isCancelled() const = 0;
};

} // namespace OstrelNative
