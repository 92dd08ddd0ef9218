// The hood imagers' settings as the protocol window and the hood imaging step
// reach them: where an emission filter sits on the slider.
#pragma once

#include "protocols/ImagerSettingsAccessor.h"

class TolvarImager;

class TolvarImagerSettingsAccessor : public ImagerSettingsAccessor
{
public:
    explicit TolvarImagerSettingsAccessor(TolvarImager* imager);

    // 0 for no filter, 1 or 2 for the slider position that holds it, -1 when
    // the imager has no such filter.
    int filterPosition(int filter) const;
    bool canManageCustomApplications() const override { return true; }
    int manageCustomApplications(QWidget* parent) override;

private:
    TolvarImager* mTolvar;
};
