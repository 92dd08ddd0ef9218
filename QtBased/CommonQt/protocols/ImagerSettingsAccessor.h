// The settings of one imager as the protocol pages and runs reach them: the
// accessor points at its imager (not owned) and is owned by it. Imager kinds
// with settings of their own derive from it.
#pragma once

class Imager;

class ImagerSettingsAccessor
{
public:
    explicit ImagerSettingsAccessor(Imager* imager);
    ImagerSettingsAccessor(const ImagerSettingsAccessor&) = delete;
    ImagerSettingsAccessor& operator=(const ImagerSettingsAccessor&) = delete;
    virtual ~ImagerSettingsAccessor();

    Imager* imager() const { return mImager; }

private:
    Imager* mImager;
};
