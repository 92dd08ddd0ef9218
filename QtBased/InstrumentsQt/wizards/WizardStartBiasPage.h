// The first page of the renewed bias calibration of a type 3 hood: what is
// about to happen, and which instrument it happens to.
#pragma once

#include "wizards/InstrumentSetupPage.h"

#include <memory>

namespace Ui
{
class WizardStartBiasPage;
}

class WizardStartBiasPage : public InstrumentSetupPage
{
    Q_OBJECT

public:
    explicit WizardStartBiasPage(QWidget* parent = nullptr);
    ~WizardStartBiasPage() override;

    void initializePage() override;

private:
    std::unique_ptr<Ui::WizardStartBiasPage> mUi;
};
