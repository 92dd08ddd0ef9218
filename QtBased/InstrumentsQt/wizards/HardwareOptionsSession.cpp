#include "wizards/HardwareOptionsSession.h"

#include "saving/SaveTexts.h"
#include "settings/ProductName.h"
#include "widgets/Dialogs.h"

#include <QCoreApplication>

HardwareOptionsSession::HardwareOptionsSession(TolvarImager* imager)
    : mImager(imager)
{
    mImager->rereadHardwareOptions();
    mKept = mImager->hardwareOptions();
}

void HardwareOptionsSession::keep(QWidget* parent)
{
    // A change an earlier set-up could not write was shown at this opening
    // as the hood's, yet the file still lacks it: this close is the next
    // chance to store it, whether or not the user changed anything else.
    const unsigned changed = mImager->hardwareOptions().changedOptions(mKept);
    if (changed == 0 && mImager->unsavedHardwareOptions() == 0)
        return;
    QString cause;
    const bool written = mImager->writeHardwareOptions(changed, &cause);
    // After a write the imager holds the file's options, a colleague's among
    // them; after a failure its own, which it keeps.
    mKept = mImager->hardwareOptions();
    if (!written) {
        Dialogs::warning(parent, productName(),
                         withCause(QCoreApplication::translate("InstrumentSetupDialog",
                                                               "The hardware setup could not be saved; it holds "
                                                               "only until the program ends."),
                                   cause));
    }
}
