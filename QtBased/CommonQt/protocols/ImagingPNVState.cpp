/*
 * Inherits the whole run and adds only its own wait on destruction.
 */
#include "protocols/ImagingPNVState.h"

ImagingPNVState::ImagingPNVState(ProtocolRunHost* window, StateMachine* machine, Imager* imager)
    : ImagingNMState(window, machine, imager)
{
}

ImagingPNVState::~ImagingPNVState()
{
    stopAndWait();
}
