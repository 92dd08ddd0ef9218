// The new-tray wizard's first page: it announces the tray the imager found and
// follows it going in and out in its title.
#pragma once

#include "wizards/PNVSetupTrayInsertPageBase.h"

class PNVSetupNewTrayFoundPage : public PNVSetupTrayInsertPageBase
{
    Q_OBJECT

public:
    PNVSetupNewTrayFoundPage(PendrelImager* imager, int trayType, QWidget* parent);

    // Reads the tray; a failure to read it gives a plain title, never an error.
    QString title() override;
    QString skipText() override;

protected:
    void timerEvent(QTimerEvent* event) override;
};
