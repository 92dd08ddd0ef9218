/*
 * Holds one process-wide callback behind a mutex, which the setter replaces and the runner copies
 * out.
 */
#include "settings/SettingsTestHooks.h"

#include <mutex>

namespace {

std::mutex gHookMutex;
std::function<void(const QString&)> gBeforeToolkitWrite;

} // namespace

void SettingsTestHooks::setBeforeToolkitWrite(std::function<void(const QString& copy)> hook)
{
    std::lock_guard<std::mutex> lock(gHookMutex);
    gBeforeToolkitWrite = std::move(hook);
}

void SettingsTestHooks::beforeToolkitWrite(const QString& copy)
{
    // Called from this copy once the lock is released, so a hook may replace itself without
    // deadlocking.
    std::function<void(const QString&)> hook;
    {
        std::lock_guard<std::mutex> lock(gHookMutex);
        hook = gBeforeToolkitWrite;
    }
    if (hook)
        hook(copy);
}
