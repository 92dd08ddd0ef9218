// The compact tray imager's settings as the imaging step page reaches them:
// the application names of its built-in groups for a tray.
#pragma once

#include "protocols/ImagerSettingsAccessor.h"

#include <QStringList>

class PendrelImager;

class PendrelImagerSettingsAccessor : public ImagerSettingsAccessor
{
public:
    explicit PendrelImagerSettingsAccessor(PendrelImager* imager);
    ~PendrelImagerSettingsAccessor() override;

    PendrelImager* pendrelImager() const { return mPendrelImager; }
    virtual QStringList applicationNames(int groupIndex, int trayFilter) const;

private:
    PendrelImager* mPendrelImager;
};
