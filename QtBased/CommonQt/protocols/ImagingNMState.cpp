/*
 * Runs one acquisition in the state's thread and reports a failure before runDone, so that the
 * inherited postconditions find it. Signal accumulation is turned down without calling the
 * imager's acquisition.
 */
#include "protocols/ImagingNMState.h"

#include "protocols/ImagingRun.h"
#include "protocols/ProtocolSettings.h"

ImagingNMState::ImagingNMState(ProtocolRunHost* window, StateMachine* machine, Imager* imager)
    : ImagerOperationState(window, machine, imager)
{
    setName(tr("Imaging"));
    setKind(KindImaging);
}

ImagingNMState::~ImagingNMState()
{
    stopAndWait();
}

void ImagingNMState::runStateThread()
{
    clearFailure();
    start();
}

void ImagingNMState::run()
{
    setRunning();
    // Neither imager of this state offers signal accumulation.
    if (protocolSettings().exposureMode() == kSignalAccumulationMode)
        reportFailure();
    else if (runImagerAcquisition(*imager(), *this))
        reportFailure();
    emit runDone();
}
