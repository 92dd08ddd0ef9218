#include "imagers/PendrelImagerSettingsAccessor.h"

#include "imagers/PendrelImager.h"

PendrelImagerSettingsAccessor::PendrelImagerSettingsAccessor(PendrelImager* imager)
    : ImagerSettingsAccessor(imager), mPendrelImager(imager)
{
}

PendrelImagerSettingsAccessor::~PendrelImagerSettingsAccessor() = default;

QStringList PendrelImagerSettingsAccessor::applicationNames(int groupIndex, int trayFilter) const
{
    return mPendrelImager->applicationNames(groupIndex, trayFilter);
}
