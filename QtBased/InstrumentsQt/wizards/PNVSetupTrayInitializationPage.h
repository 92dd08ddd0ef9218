// A tray's initialisation page: once the tray is in and the door closed it
// runs the imager's first-use initialisation of the tray with its progress,
// offers a retry when it fails, and lists the applications the tray serves
// once it succeeded. It goes back a page when the tray is taken out, and the
// wizard cannot close while an initialisation runs.
#pragma once

#include "wizards/PNVSetupWizardPage.h"

#include <memory>

class PNVSetupProgressIndicator;

namespace Ui {
class PNVSetupTrayInitializationPage;
}

class PNVSetupTrayInitializationPage : public PNVSetupWizardPage
{
    Q_OBJECT

public:
    static constexpr int kPollMs = 200;

    PNVSetupTrayInitializationPage(PendrelImager* imager, int trayType, QWidget* parent);
    ~PNVSetupTrayInitializationPage() override;

    bool isComplete() const override;
    bool canLeave() override;
    void cancelOperation() override;
    bool isBusy() const override;
    void setActive(bool active) override;

    void updatePageTitle(bool entering);
    void showApplications(bool show);

    int trayType() const { return mTrayType; }
    int pollTimerId() const { return mTimerId; }
    QString statusText() const;
    QString applicationsText() const;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void startPolling();
    void stopPolling();
    void poll();

    std::unique_ptr<Ui::PNVSetupTrayInitializationPage> mUi;
    int mTrayType;
    std::unique_ptr<PNVSetupProgressIndicator> mIndicator;
    bool mBusy = false;
    int mTimerId = -1;
};
