// The last page of the tray wizards: the four trays with their state and the
// option to go on to the default protocol set-up. Reached with no tray
// initialised, it offers to start over with the trays.
#pragma once

#include "wizards/PNVSetupWizardPage.h"

#include <QMap>

#include <memory>

class TraySummaryWidgets;

namespace Ui {
class PNVSetupTraySummaryPage;
}

class PNVSetupTraySummaryPage : public PNVSetupWizardPage
{
    Q_OBJECT

public:
    PNVSetupTraySummaryPage(PendrelImager* imager, QWidget* parent);
    ~PNVSetupTraySummaryPage() override;

    void initializePage() override;
    void setActive(bool active) override;

    void setRunProtocolOption(bool visible, bool enabled, bool ticked);
    void hideRunProtocolOption(bool hide, bool ticked);

    TraySummaryWidgets* row(int trayType) const { return mRows.value(trayType); }
    bool isRunProtocolOptionEnabled() const;
    bool isRunProtocolOptionTicked() const;

signals:
    void runProtocolOnCompletionChange(int state);

private:
    std::unique_ptr<Ui::PNVSetupTraySummaryPage> mUi;
    QMap<int, TraySummaryWidgets*> mRows;
};
