// The record with which an imager or a run state reports to the protocol
// window through the running state: a preview, a phase message, timing and
// results. Made with new, sent through the state's queued signal; the window
// takes the images it wants and deletes the record, which deletes the rest.
#pragma once

#include "document/ScanImage.h"
#include "image/RawImage.h"

#include <QString>

#include <memory>

struct StateProgressUpdate
{
    // The progress value that hides the progress display.
    static constexpr float kHideProgress = -1.0f;

    std::unique_ptr<OstrelNative::RawImage> preview;
    QString message;
    // The running step's page restarts its elapsed-time display.
    bool restartClock = false;
    // The final image, or one image of a signal-accumulation series.
    std::unique_ptr<ScanImage> result;
    bool lastInSeries = false;
    // Seconds: above 0 the expected length of the phase the message names (the
    // bar runs over it), 0 the phase is complete, -1 hide the progress display.
    float progress = kHideProgress;
    // The running step has ended; its page stops its elapsed-time display.
    bool stopClock = false;

    bool hidesProgress() const { return progress == kHideProgress; }
    // The countdown to show; any other negative value counts as complete.
    float countdownSeconds() const { return progress > 0.0f ? progress : 0.0f; }
};
