/*
 * Opens the set-up windows for the tray and Nimbra imagers, after casting the general imager to
 * the type each window needs; a null imager or one of another type opens nothing. The run
 * functions wait for a window on the stack and leave the imager with the caller. The show
 * functions return at once: their windows delete themselves on closing and close the imager when
 * destroyed. A shown wizard can pass that duty on to the default protocol set-up that follows it.
 */
#include "wizards/InstrumentSetup.h"

#include "wizards/DefaultProtocolSetupDialog.h"
#include "wizards/InstrumentSetupNMDialog.h"
#include "wizards/InstrumentSetupPNVDialog.h"
#include "wizards/PNVNewTrayWizard.h"
#include "wizards/PNVSetupWizard.h"
#include "wizards/PendrelTraySettings.h"

#include "imagers/PendrelImager.h"
#include "protocols/ui/ProtocolWindow.h"
#include "widgets/Dialogs.h"

#include <QApplication>

namespace {

constexpr Qt::WindowFlags kDialogFlags = Qt::WindowTitleHint | Qt::WindowSystemMenuHint;

PendrelImager* trayImager(Imager* imager)
{
    return qobject_cast<PendrelImager*>(imager);
}

// The tick is copied even when the wizard was cancelled, so callers must look at accepted as well.
// The wizard must still exist when this is called.
InstrumentSetupIF::WizardResult resultOf(PNVSetupWizardBase& wizard, int code)
{
    InstrumentSetupIF::WizardResult result;
    result.accepted = code == QDialog::Accepted;
    result.setUpDefaultProtocols = wizard.runProtocolOnCompletion();
    return result;
}

// A window that runs on its own and gives the imager back when it is destroyed.
void showOnItsOwn(QWidget* window)
{
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}

// A tray wizard shown without waiting: when it ends accepted with the option
// ticked, the default protocol set-up follows and takes the imager over.
void showWizardOnItsOwn(PNVSetupWizardBase* wizard, PendrelImager* tray, QWidget* parent)
{
    // Covers each ending without a follow-up: cancelled, or accepted with the option unticked.
    wizard->setCloseImagerOnDestroy(true);
    // WA_DeleteOnClose deletes the wizard later, from the event loop, so it is still valid in this
    // handler. The tray and parent are held as plain pointers and must outlive the wizard.
    QObject::connect(wizard, &QDialog::finished, wizard, [wizard, tray, parent](int code) {
        if (code != QDialog::Accepted || !wizard->runProtocolOnCompletion())
            return;
        // The duty to close the imager moves from the wizard to the new dialog. Without this the
        // wizard's destruction would close the imager while the dialog is using it.
        wizard->setCloseImagerOnDestroy(false);
        auto* dialog = new DefaultProtocolSetupDialog(tray, parent, kDialogFlags);
        dialog->setCloseImagerOnDestroy(true);
        showOnItsOwn(dialog);
    });
    showOnItsOwn(wizard);
}

} // namespace

std::unique_ptr<PendrelTraySettingsIF> InstrumentSetup::createTraySettings(bool simulated)
{
    return std::make_unique<PendrelTraySettings>(simulated);
}

void InstrumentSetup::runNimbraSetupDialog(Imager* imager, QWidget* parent)
{
    auto* nimbra = qobject_cast<NimbraImager*>(imager);
    if (!nimbra)
        return;
    InstrumentSetupNMDialog dialog(nimbra, parent, parent);
    Dialogs::exec(dialog);
}

void InstrumentSetup::runPendrelSetupDialog(Imager* imager, QWidget* parent)
{
    PendrelImager* tray = trayImager(imager);
    if (!tray)
        return;
    InstrumentSetupPNVDialog dialog(tray, parent);
    Dialogs::exec(dialog);
}

InstrumentSetupIF::WizardResult InstrumentSetup::runPendrelSetupWizard(Imager* imager, QWidget* parent)
{
    PendrelImager* tray = trayImager(imager);
    // The empty result stands for a wizard that was never run.
    if (!tray)
        return {};
    PNVSetupWizard wizard(tray, parent);
    const int code = Dialogs::exec(wizard);
    return resultOf(wizard, code);
}

void InstrumentSetup::showPendrelSetupWizard(Imager* imager, QWidget* parent)
{
    PendrelImager* tray = trayImager(imager);
    if (!tray)
        return;
    showWizardOnItsOwn(new PNVSetupWizard(tray, parent), tray, parent);
}

InstrumentSetupIF::WizardResult InstrumentSetup::runNewTrayWizard(Imager* imager, int trayType, QWidget* parent)
{
    PendrelImager* tray = trayImager(imager);
    if (!tray)
        return {};
    PNVNewTrayWizard wizard(tray, trayType, false, parent);
    const int code = Dialogs::exec(wizard);
    return resultOf(wizard, code);
}

void InstrumentSetup::showNewTrayWizard(Imager* imager, int trayType, QWidget* parent)
{
    PendrelImager* tray = trayImager(imager);
    if (!tray)
        return;
    showWizardOnItsOwn(new PNVNewTrayWizard(tray, trayType, false, parent), tray, parent);
}

void InstrumentSetup::runDefaultProtocolSetup(Imager* imager, QWidget* parent)
{
    PendrelImager* tray = trayImager(imager);
    if (!tray)
        return;
    DefaultProtocolSetupDialog dialog(tray, parent, kDialogFlags);
    Dialogs::exec(dialog);
}

void InstrumentSetup::showDefaultProtocolSetup(Imager* imager, QWidget* parent)
{
    PendrelImager* tray = trayImager(imager);
    if (!tray)
        return;
    auto* dialog = new DefaultProtocolSetupDialog(tray, parent, kDialogFlags);
    // No caller waits for this dialog, so it has to give the imager back itself, unlike the one in
    // runDefaultProtocolSetup.
    dialog->setCloseImagerOnDestroy(true);
    showOnItsOwn(dialog);
}

QList<QWidget*> InstrumentSetup::defaultProtocolWindows(int imagerType)
{
    QList<QWidget*> windows;
    // Searches all widgets of the application, hidden ones and children included, so no list of
    // open windows has to be kept. Windows in modal editing are left out.
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* window = qobject_cast<ProtocolWindow*>(widget);
        if (window && window->isDefaultProtocolMode() && !window->isModalEditing()
            && window->imagerType() == imagerType)
            windows << window;
    }
    return windows;
}
