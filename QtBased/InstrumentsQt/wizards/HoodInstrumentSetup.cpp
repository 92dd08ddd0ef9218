#include "wizards/HoodInstrumentSetup.h"

#include "wizards/InstrumentSetupDialog.h"
#include "wizards/InstrumentSetupWizard.h"

#include "imagers/TolvarImager.h"

#include "saving/SaveTexts.h"
#include "settings/ProductName.h"
#include "widgets/Dialogs.h"

#include <QCoreApplication>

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
    InstrumentSetupWizard wizard(hood, parent);
    wizard.setPages(pages, false);
    if (Dialogs::exec(wizard) != QDialog::Accepted)
        return;
    // The hardware page of the wizard records the options; they reach the
    // instrument's file when the wizard is finished.
    QString cause;
    if (!hood->writeHardwareOptions(&cause))
        Dialogs::warning(parent, productName(),
                         withCause(QCoreApplication::translate("InstrumentSetupDialog",
                                                               "The hardware setup could not be saved; it holds "
                                                               "only until the program ends."),
                                   cause));
}
