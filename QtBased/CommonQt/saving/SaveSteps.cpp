/*
 * Holds two process-wide function pointers that tests set, and the calls by which a save asks
 * them; with neither set, saveFaultFor() answers 0 and reachStep() does nothing.
 */
#include "saving/SaveSteps.h"

#include <atomic>
#include <cerrno>

#include <unistd.h>

namespace {

std::atomic<SaveFaultForTests> gFault{nullptr};
std::atomic<SaveStepForTests> gStep{nullptr};

} // namespace

int saveFaultFor(SaveCall call)
{
    // Loaded once, so that a reset between the check and the call cannot leave a null pointer to
    // be called.
    const SaveFaultForTests fault = gFault.load();
    return fault ? fault(call) : 0;
}

bool syncsFile(int fd, SaveCall call)
{
    const int fault = saveFaultFor(call);
    if (fault != 0) {
        errno = fault;
        return false;
    }
    return ::fsync(fd) == 0;
}

void reachStep(SaveStep step)
{
    const SaveStepForTests watcher = gStep.load();
    if (watcher)
        watcher(step);
}

void setSaveFaultForTests(SaveFaultForTests function)
{
    gFault = function;
}

void setSaveStepForTests(SaveStepForTests function)
{
    gStep = function;
}
