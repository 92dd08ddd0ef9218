/*
 * Gives the interface's virtual destructor its one definition.
 */
#include "imagers/PendrelSimulatorIF.h"

PendrelSimulatorIF::~PendrelSimulatorIF() = default;
