// The compact tray imager's settings as the imaging step page reaches them:
// its application groups, custom applications and calibrated trays.
#pragma once

#include "protocols/PendrelSettingsAccessorIF.h"

class PendrelImager;

class PendrelImagerSettingsAccessor : public PendrelSettingsAccessorIF
{
public:
    explicit PendrelImagerSettingsAccessor(PendrelImager* imager);
    ~PendrelImagerSettingsAccessor() override;

    PendrelImager* pendrelImager() const { return mPendrelImager; }

    QStringList applicationGroupNames() const override;
    QStringList applicationNames(int groupIndex, int trayFilter) const override;
    QStringList customAppNames(int trayFilter) const override;
    QList<int> calibratedTrays() const override;
    Application* application(int groupIndex, int index, int trayFilter) const override;
    bool canManageCustomApplications() const override { return true; }
    int manageCustomApplications(QWidget* parent) override;

private:
    PendrelImager* mPendrelImager;
};
