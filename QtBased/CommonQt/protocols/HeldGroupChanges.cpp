#include "protocols/HeldGroupChanges.h"

#include "settings/HeldSettingsRetry.h"
#include "settings/SettingsTurn.h"
#include "settings/XmlFileRead.h"

#include <QDir>

#include <map>
#include <memory>
#include <vector>

namespace {

// By file; used on the window's thread only, as the lists are changed.
std::map<QString, std::vector<HeldGroupChanges::Step>>& heldSteps()
{
    static auto* held = new std::map<QString, std::vector<HeldGroupChanges::Step>>;
    return *held;
}

// Holds the step where it can be made on the list as shown (a name taken
// there is refused as it would be now); none is given by a retry, which
// finds the file busy still.
bool hold(const HeldGroupChanges::File& file, const HeldGroupChanges::Step& step)
{
    if (!step)
        return false;
    XmlFileRead read;
    const std::unique_ptr<ApplicationGroup> shown(file.read(&read));
    if (!shown)
        return false;
    HeldGroupChanges::applyTo(file.path, *shown);
    if (!step(*shown))
        return false;
    heldSteps()[file.path].push_back(step);
    HeldSettingsRetry::retryLater(nullptr, QDir::toNativeSeparators(file.path),
                                  [file] { return HeldGroupChanges::change(file, HeldGroupChanges::Step()); });
    return true;
}

} // namespace

bool HeldGroupChanges::change(const File& file, const Step& step)
{
    const bool retry = !step;
    // Whatever stops a held change for good ends its retries; the user hears
    // why.
    const auto refuse = [&](const QString& cause) {
        const bool wasHeld = retry && heldSteps().erase(file.path) != 0;
        if (!retry || wasHeld)
            file.refuse(cause);
        return retry;
    };
    if (file.path.isEmpty())
        return refuse(QString());
    // The window waits for no other program.
    SettingsTurn turn;
    const SettingsTurn::Outcome outcome = turn.takeFor(file.path, SettingsTurn::Scope::Shared, 0);
    if (outcome == SettingsTurn::Outcome::Busy)
        return hold(file, step);
    if (outcome != SettingsTurn::Outcome::Taken)
        return refuse(turn.cause());
    XmlFileRead read;
    std::unique_ptr<ApplicationGroup> group(file.read(&read));
    if (read.outcome == XmlFileRead::Outcome::Busy)
        return hold(file, step);
    if (!read.known() || !group)
        return refuse(read.cause);
    std::vector<Step> steps = std::move(heldSteps()[file.path]);
    heldSteps().erase(file.path);
    bool changed = false;
    for (const Step& made : steps)
        changed = made(*group) || changed;
    if (step)
        changed = step(*group) || changed;
    if (!changed)
        return retry;
    // A write that fails tells it; what it carried is not held again.
    return file.write(*group) || retry;
}

void HeldGroupChanges::applyTo(const QString& path, ApplicationGroup& group)
{
    const auto found = heldSteps().find(path);
    if (found == heldSteps().end())
        return;
    for (const Step& step : found->second)
        step(group);
}
