// The first page of the full set-up of a newly found hood: what is about to
// happen, and which instrument it happens to.
#pragma once

#include "wizards/InstrumentSetupPage.h"

#include <memory>

namespace Ui
{
class WizardStartPage;
}

class WizardStartPage : public InstrumentSetupPage
{
    Q_OBJECT

public:
    explicit WizardStartPage(QWidget* parent = nullptr);
    ~WizardStartPage() override;

    void initializePage() override;

private:
    std::unique_ptr<Ui::WizardStartPage> mUi;
};
