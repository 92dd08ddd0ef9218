// What an imager operation sees of the protocol run state that calls it: the
// stop and skip-and-continue requests of the user, the running protocol, and
// the queued road back to the protocol window for progress records.
#pragma once

class ProtocolSettings;
struct StateProgressUpdate;

class ImagerRunState
{
public:
    virtual ~ImagerRunState();

    // Written by the user-interface thread, read between camera polls.
    virtual bool stopRequested() const = 0;
    virtual bool skipRequested() const = 0;
    virtual const ProtocolSettings& protocolSettings() const = 0;
    // Takes the record; the protocol window deletes it after use.
    virtual void emitUpdateProgress(StateProgressUpdate* update) = 0;
    // The operation now waits for the user (a series picks its image).
    virtual void notifyWaiting() {}
};
