#include "protocols/ImagingPNVState.h"

#include "protocols/ImagingRun.h"
#include "protocols/ProtocolSettings.h"

ImagingPNVState::ImagingPNVState(ProtocolRunHost* window, StateMachine* machine, Imager* imager)
    : ImagerOperationState(window, machine, imager)
{
    setName(tr("Imaging"));
    setKind(KindImaging);
}

void ImagingPNVState::runStateThread()
{
    clearFailure();
    start();
}

void ImagingPNVState::run()
{
    setRunning();
    if (protocolSettings().exposureMode() == kSignalAccumulationMode)
        reportFailure(tr("Signal accumulation is not available with this imager."));
    else if (runImagerAcquisition(*imager(), *this))
        reportFailure();
    emit runDone();
}
