#include "imagers/ImagerFactory.h"

ImagerFactory::~ImagerFactory() = default;
