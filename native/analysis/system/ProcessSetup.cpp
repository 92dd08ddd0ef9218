/*
 * Changes two process-wide C runtime settings, one signal disposition and one locale category.
 */
#include "system/ProcessSetup.h"

#include <clocale>
#include <csignal>

namespace OstrelNative {

void prepareProcess()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

void settleProcessLocale()
{
    std::setlocale(LC_NUMERIC, "C");
}

} // namespace OstrelNative
