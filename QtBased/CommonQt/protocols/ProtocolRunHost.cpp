/*
 * Defines the virtual destructor; everything else is left to the implementer.
 */
#include "protocols/ProtocolRunHost.h"

ProtocolRunHost::~ProtocolRunHost() = default;
