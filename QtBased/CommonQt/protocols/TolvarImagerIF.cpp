/*
 * Defines the interface's virtual destructor, which does nothing of its own.
 */
#include "protocols/TolvarImagerIF.h"

TolvarImagerIF::~TolvarImagerIF() = default;
