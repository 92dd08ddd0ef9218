// The hood imagers' settings as the protocol window and the hood imaging step
// reach them: the application lists and the custom applications dialog, where
// an emission filter sits on the slider, and the lens, lamp and live-view
// controls of a run.
#pragma once

#include "protocols/TolvarSettingsAccessorIF.h"

class TolvarImager;

class TolvarImagerSettingsAccessor : public TolvarSettingsAccessorIF
{
public:
    explicit TolvarImagerSettingsAccessor(TolvarImager* imager);

    QStringList applicationGroupNames() const override;
    QStringList applicationNames(int groupIndex) const override;
    QStringList customApplicationNames() const override;
    Application* application(int groupIndex, int index) const override;
    bool canManageCustomApplications() const override { return true; }
    int manageCustomApplications(QWidget* parent) override;

    bool useWhiteTrans() const override;
    int filterPosition(int filter) const override;

    void setFieldSize(float width, const Application* application) override;
    void requestContinue() override;
    void setWhiteLightOn(bool on) override;

private:
    TolvarImager* mTolvar;
};
