/*
 * Holds at most one logind lock: a repeated hold keeps the first descriptor, a failed one leaves
 * -1 so that a later hold tries again, and destruction releases it.
 */
#include "imagers/platform/LogindKeepAwake.h"

#include "imagers/platform/LogindInhibitor.h"

#include <unistd.h>

KeepAwake::~KeepAwake() = default;

LogindKeepAwake::~LogindKeepAwake()
{
    release();
}

void LogindKeepAwake::hold()
{
    if (isHeld())
        return;
    mDescriptor = takeLogindInhibitor(QStringLiteral("sleep:idle"), QStringLiteral("An imager is in use"),
                                      QStringLiteral("block"));
}

void LogindKeepAwake::release()
{
    if (!isHeld())
        return;
    ::close(mDescriptor);
    mDescriptor = -1;
}
