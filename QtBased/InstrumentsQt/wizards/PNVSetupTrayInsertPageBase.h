// The page that waits for one tray: the picture of the tray going in, a line
// about skipping or going on, the cleaning instruction and a warning about a
// wrong tray. While it is the current page it polls the instrument every
// 750 ms; the subclasses say what a poll does.
#pragma once

#include "wizards/PNVSetupWizardPage.h"

#include <memory>

namespace Ui {
class PNVSetupTrayInsertPage;
}

class PNVSetupTrayInsertPageBase : public PNVSetupWizardPage
{
    Q_OBJECT

public:
    static constexpr int kPollMs = 750;

    PNVSetupTrayInsertPageBase(PendrelImager* imager, int trayType, QWidget* parent);
    ~PNVSetupTrayInsertPageBase() override;

    void initializePage() override;
    void setActive(bool active) override;

    virtual QString title() = 0;
    virtual QString skipText() = 0;
    virtual QString cleanText();

    int trayType() const { return mTrayType; }
    // The running poll timer; -1 when none runs.
    int pollTimerId() const { return mTimerId; }
    static QString insertPicturePath(int trayType);

protected:
    void startPolling();
    void stopPolling();

    std::unique_ptr<Ui::PNVSetupTrayInsertPage> mUi;
    int mTrayType;
    int mTimerId = -1;
};
