// A tray's insert page in the first-run wizard: it moves on to the tray's
// initialisation by itself once the tray is in, warns about another tray, and
// lets the user skip a tray they do not have.
#pragma once

#include "wizards/PNVSetupTrayInsertPageBase.h"

class PNVSetupTrayInsertPage : public PNVSetupTrayInsertPageBase
{
    Q_OBJECT

public:
    PNVSetupTrayInsertPage(PendrelImager* imager, int trayType, QWidget* parent);

    QString title() override;
    QString skipText() override;
    void setActive(bool active) override;
    void showTrayStatusWarning(bool trayPresent, int detectedTray);

    // True unless the page moved on because its tray came in.
    bool skipped() const { return mSkipped; }
    QString warningText() const;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    bool mSkipped = true;
};
