/*
 * Defines the destructor of an otherwise abstract accessor interface.
 */
#include "protocols/PendrelSettingsAccessorIF.h"

PendrelSettingsAccessorIF::~PendrelSettingsAccessorIF() = default;
