#include "system/FileNumbers.h"

#include <stdlib.h>

namespace OstrelNative {

namespace {

// Made once and kept: a locale object is what strtod_l and uselocale take.
locale_t cLocale()
{
    static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

} // namespace

double fileNumberToDouble(const char* text, char** end)
{
    return ::strtod_l(text, end, cLocale());
}

FileNumberScope::FileNumberScope()
{
    mPrevious = ::uselocale(cLocale());
}

FileNumberScope::~FileNumberScope()
{
    ::uselocale(mPrevious);
}

} // namespace OstrelNative
