// The first-run wizard's dark image page: with no tray in and the door
// closed, it acquires the camera's dark reference with its progress and moves
// on by itself once there is one.
#pragma once

#include "wizards/PNVSetupWizardPage.h"

#include <memory>

class PNVSetupProgressIndicator;

namespace Ui {
class PNVSetupDarkImagePage;
}

class PNVSetupDarkImagePage : public PNVSetupWizardPage
{
    Q_OBJECT

public:
    PNVSetupDarkImagePage(PendrelImager* imager, QWidget* parent);
    ~PNVSetupDarkImagePage() override;

    void initializePage() override;
    bool isComplete() const override;
    void setActive(bool active) override;
    void cancelOperation() override;
    bool isBusy() const override;

public slots:
    void on_startButton_clicked();

private:
    std::unique_ptr<Ui::PNVSetupDarkImagePage> mUi;
    std::unique_ptr<PNVSetupProgressIndicator> mIndicator;
    bool mBusy = false;
};
