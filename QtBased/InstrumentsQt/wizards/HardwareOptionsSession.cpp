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
    const TolvarImager::HardwareOptions now = mImager->hardwareOptions();
    if (now == mKept)
        return;
    QString cause;
    if (!mImager->writeHardwareOptions(&cause)) {
        Dialogs::warning(parent, productName(),
                         withCause(QCoreApplication::translate("InstrumentSetupDialog",
                                                               "The hardware setup could not be saved; it holds "
                                                               "only until the program ends."),
                                   cause));
        return;
    }
    mKept = now;
}
