// Initialises one tray the compact tray imager has just found: a page that
// announces it, its initialisation and, optionally, the tray summary. A
// cancel leaves the tray not initialised, so it counts as new again.
#pragma once

#include "wizards/PNVSetupWizardBase.h"

class PNVNewTrayWizard : public PNVSetupWizardBase
{
    Q_OBJECT

public:
    enum PageId { NewTrayPage = 0, InitializationPage = 1, SummaryPage = 2 };

    PNVNewTrayWizard(PendrelImager* imager, int trayType, bool withoutSummary, QWidget* parent,
                     Qt::WindowFlags flags = Qt::WindowFlags());

    // For a caller that sets up the default protocols itself.
    void disableRunProtocolOption();

    int nextId() const override;
    void updateTitle(int pageId) override;
    bool confirmCancel() override;
    void revertSetup() override;
    bool isLastStep() const override;

    int trayType() const { return mTrayType; }

private:
    int mTrayType;
    int mLastPageId = InitializationPage;
};
