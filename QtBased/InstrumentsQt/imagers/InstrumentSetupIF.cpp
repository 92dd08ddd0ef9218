/*
 * Defines the virtual destructor out of line for every set-up implementation.
 */
#include "imagers/InstrumentSetupIF.h"

InstrumentSetupIF::~InstrumentSetupIF() = default;
