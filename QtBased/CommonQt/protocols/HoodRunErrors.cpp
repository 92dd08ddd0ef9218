/*
 * Shows a run's error text in a critical box; both titles are looked up in the ImagingKQState
 * translation context, not one named after this function.
 */
#include "protocols/HoodRunErrors.h"

#include "widgets/Dialogs.h"

#include <QCoreApplication>

void showHoodRunError(QWidget* parent, int imagerType, const QString& text)
{
    const QString title = imagerType == 2 ? QCoreApplication::translate("ImagingKQState", "Tolvar KQ+ Error")
                                          : QCoreApplication::translate("ImagingKQState", "Brannoc KQT+ Error");
    Dialogs::critical(parent, title, text, QMessageBox::Ok);
}
