// The first-run wizard's welcome page: what the wizard will do, and which
// instrument it sets up.
#pragma once

#include "wizards/PNVSetupWizardPage.h"

#include <memory>

namespace Ui {
class PNVSetupWizardStartPage;
}

class PNVSetupWizardStartPage : public PNVSetupWizardPage
{
    Q_OBJECT

public:
    PNVSetupWizardStartPage(PendrelImager* imager, QWidget* parent);
    ~PNVSetupWizardStartPage() override;

    void initializePage() override;

private:
    std::unique_ptr<Ui::PNVSetupWizardStartPage> mUi;
};
