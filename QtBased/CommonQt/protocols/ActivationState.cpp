/*
 * Activates the gel on the state's own thread: runStateThread() clears the last failure and starts
 * it, and run() calls the imager for the protocol's number of seconds. A disabled state emits
 * runDone() at once, without starting the thread.
 */
#include "protocols/ActivationState.h"

#include "protocols/Imager.h"
#include "protocols/ProtocolRunHost.h"
#include "protocols/ProtocolSettings.h"

ActivationState::ActivationState(ProtocolRunHost* window, StateMachine* machine, Imager* imager)
    : ImagerOperationState(window, machine, imager)
{
    setName(tr("Gel\nActivation"));
    setKind(KindActivation);
}

ActivationState::~ActivationState()
{
    // The thread runs this class's run(), so it must have ended before this part of the object
    // goes.
    stopAndWait();
}

void ActivationState::runStateThread()
{
    setRunning();
    clearFailure();
    if (isDisabled())
        emit runDone();
    else
        start();
}

void ActivationState::run()
{
    const int seconds = ProtocolSettings::activationSeconds(protocolSettings().activationMode());
    // A true result means failure; runDone() follows either way.
    if (imager()->runActivation(seconds, *this))
        reportFailure();
    emit runDone();
}
