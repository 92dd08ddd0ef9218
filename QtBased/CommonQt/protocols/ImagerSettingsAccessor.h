// The settings of one imager as the protocol pages and runs reach them: the
// accessor points at its imager (not owned) and is owned by it. Imager kinds
// with settings of their own derive from it.
#pragma once

class Imager;
class QWidget;

class ImagerSettingsAccessor
{
public:
    explicit ImagerSettingsAccessor(Imager* imager);
    ImagerSettingsAccessor(const ImagerSettingsAccessor&) = delete;
    ImagerSettingsAccessor& operator=(const ImagerSettingsAccessor&) = delete;
    virtual ~ImagerSettingsAccessor();

    Imager* imager() const { return mImager; }

    // Whether the user keeps custom applications of this imager in its manage dialog.
    virtual bool canManageCustomApplications() const;
    // Runs the manage dialog over the parent: the index (in file order) of
    // the application chosen when it was accepted with one selected, else -1.
    virtual int manageCustomApplications(QWidget* parent);

private:
    Imager* mImager;
};
