/*
 * Holds the base factory's defaults, where createImager makes nothing and returns null.
 */
#include "imagers/ImagerFactory.h"

ImagerFactory::~ImagerFactory() = default;

Imager* ImagerFactory::createImager(int, PendrelTraySettingsIF*)
{
    return nullptr;
}
