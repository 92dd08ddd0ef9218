/*
 * Gives the interface's destructor its one definition, outside the header.
 */
#include "protocols/TolvarSettingsAccessorIF.h"

TolvarSettingsAccessorIF::~TolvarSettingsAccessorIF() = default;
