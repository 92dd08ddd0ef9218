// The first set-up of a compact tray imager: a welcome, the camera's dark
// reference, then each tray in turn (insert it or skip it, and initialise it),
// and a summary with the option to go on to the default protocols. A cancel
// leaves the instrument as if it had never been set up.
#pragma once

#include "wizards/PNVSetupWizardBase.h"

class PNVSetupTraySummaryPage;

class PNVSetupWizard : public PNVSetupWizardBase
{
    Q_OBJECT

public:
    enum PageId { StartPage = 1, DarkImagePage = 2, SummaryPage = 3, FirstTrayPage = 4 };

    PNVSetupWizard(PendrelImager* imager, QWidget* parent, Qt::WindowFlags flags = Qt::WindowFlags());

    int nextId() const override;
    void updateTitle(int pageId) override;
    bool confirmCancel() override;
    void revertSetup() override;
    bool isLastStep() const override;

    PNVSetupTraySummaryPage* summaryPage() const;
    // The insert page of a tray; its initialisation page follows it.
    static int insertPageId(int trayType) { return FirstTrayPage + 2 * trayType; }

private:
    int mLastTrayPageId = FirstTrayPage;
};
