#include "wizards/HoodInstrumentSetup.h"

#include "wizards/HardwareOptionsSession.h"
#include "wizards/InstrumentSetupDialog.h"
#include "wizards/InstrumentSetupWizard.h"

#include "imagers/TolvarImager.h"

#include "widgets/Dialogs.h"

void HoodInstrumentSetup::runTolvarSetupDialog(Imager* imager, QWidget* parent)
{
    auto* hood = qobject_cast<TolvarImager*>(imager);
    if (!hood)
        return;
    try {
        InstrumentSetupDialog dialog(hood, parent, parent);
        Dialogs::exec(dialog);
    } catch (...) {
        // A controller that fails while the identity is read: no dialog.
    }
}

void HoodInstrumentSetup::runCalibrationWizard(Imager* imager, const QList<int>& pages, QWidget* parent)
{
    auto* hood = qobject_cast<TolvarImager*>(imager);
    if (!hood)
        return;
    // What the wizard's hardware page shows is the hood's file as it is now,
    // and what it changed is kept however the wizard ends.
    HardwareOptionsSession options(hood);
    try {
        InstrumentSetupWizard wizard(hood, parent);
        wizard.setPages(pages, false);
        Dialogs::exec(wizard);
    } catch (...) {
        options.keep(parent);
        throw;
    }
    options.keep(parent);
}
