/*
 * Gives the interface's virtual destructor its one definition.
 */
#include "protocols/ImagerRunState.h"

ImagerRunState::~ImagerRunState() = default;
