#include "protocols/ImagerSettingsAccessor.h"

ImagerSettingsAccessor::ImagerSettingsAccessor(Imager* imager) : mImager(imager) {}

ImagerSettingsAccessor::~ImagerSettingsAccessor() = default;
