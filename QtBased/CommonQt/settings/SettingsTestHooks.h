// Seams of the settings store for tests only: production code never sets
// them, and the store runs them at one place each.
#pragma once

#include <QString>

#include <functional>

namespace SettingsTestHooks {

// Called after a flush checked the working copy and before the toolkit writes
// it, with the copy's name: a test may take the copy or its folder away there.
void setBeforeToolkitWrite(std::function<void(const QString& copy)> hook);

// Runs the hook, where one is set (the store's side of the seam).
void beforeToolkitWrite(const QString& copy);

} // namespace SettingsTestHooks
