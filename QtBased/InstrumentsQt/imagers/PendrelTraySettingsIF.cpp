#include "imagers/PendrelTraySettingsIF.h"

PendrelTraySettingsIF::~PendrelTraySettingsIF() = default;
