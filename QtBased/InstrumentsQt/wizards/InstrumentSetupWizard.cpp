/*
 * Builds the calibration pages from a list of kinds and controls how the wizard may be left. Pages
 * call setProcedureRunning around their work, and while it is set, reject, done and closeEvent all
 * refuse. The ways out through these methods and abandon each call lampsOff, and the destructor
 * does so if none of them has. Cancelling and closing first go through confirmCancel; finishing
 * and abandoning do not.
 */
#include "wizards/InstrumentSetupWizard.h"

#include "wizards/DarkImagePage.h"
#include "wizards/FlatFieldLensPage.h"
#include "wizards/FlatFieldOrangePage.h"
#include "wizards/FlatFieldWhitePage.h"
#include "wizards/HardwarePage.h"
#include "wizards/InstrumentResources.h"
#include "wizards/LensCalibrationOffsetPage.h"
#include "wizards/LensCalibrationUVPage.h"
#include "wizards/SetupSummaryPage.h"
#include "wizards/WizardStartBiasPage.h"
#include "wizards/WizardStartPage.h"

#include "imagers/TolvarImager.h"


#include "widgets/Dialogs.h"

#include <QAbstractButton>
#include <QCloseEvent>

namespace
{

// The order links each button to its place in mButtonStates, which is filled and read back by
// walking this array.
const QWizard::WizardButton kHeldButtons[] = {QWizard::BackButton, QWizard::NextButton, QWizard::CancelButton,
                                              QWizard::FinishButton};

} // namespace

InstrumentSetupWizard::InstrumentSetupWizard(TolvarImager* imager, QWidget* parent, Qt::WindowFlags flags)
    : QWizard(parent, flags | Qt::WindowTitleHint | Qt::WindowSystemMenuHint)
    , mImager(imager)
{
    initInstrumentResources();
    setObjectName(QStringLiteral("InstrumentSetupWizard"));
    setWindowTitle(tr("Instrument Calibration"));
    setOption(QWizard::NoBackButtonOnLastPage, true);
    // Tall enough for the placing instructions in the fonts of this platform,
    // wide enough that they wrap into few lines, and within a 1366 x 768 screen.
    setMaximumHeight(560);
    setMinimumWidth(720);
    // Word-wrapped instructions do not raise the wizard's own size hint.
    resize(760, 540);
}

InstrumentSetupWizard::~InstrumentSetupWizard()
{
    if (!mLampsSwitchedOff)
        lampsOff();
}

// Page ids follow the order of adding, not the kind: for StartPage and DarkPage the wizard numbers
// the pages 0 and 1 and the summary 2, although DarkPage is 7 in the enumeration.
void InstrumentSetupWizard::setPages(const QList<int>& pageKinds, bool hideSummaryNote)
{
    for (int kind : pageKinds)
        createPage(kind);
    auto* summary = new SetupSummaryPage(this);
    summary->setImager(mImager);
    addPage(summary);
    summary->setPageKinds(pageKinds);
    if (hideSummaryNote)
        summary->hideNote();
}

InstrumentSetupPage* InstrumentSetupWizard::createPage(int kind)
{
    InstrumentSetupPage* page = nullptr;
    switch (kind) {
    case StartPage:
        page = new WizardStartPage(this);
        break;
    case HardwareSetupPage:
        page = new HardwarePage(this);
        break;
    case LensUVPage:
        page = new LensCalibrationUVPage(this);
        break;
    case LensOffsetPage:
        page = new LensCalibrationOffsetPage(this);
        break;
    case FlatLensPage:
        page = new FlatFieldLensPage(this);
        break;
    case FlatWhitePage:
        page = new FlatFieldWhitePage(this);
        break;
    case FlatOrangePage:
        page = new FlatFieldOrangePage(this);
        break;
    case DarkPage:
        page = new DarkImagePage(this);
        break;
    case SummaryPage:
        page = new SetupSummaryPage(this);
        break;
    case StartBiasPage:
        page = new WizardStartBiasPage(this);
        break;
    default:
        return nullptr;
    }
    // The imager is set before the page joins the wizard, so no page is entered without it.
    page->setImager(mImager);
    addPage(page);
    return page;
}

bool InstrumentSetupWizard::confirmCancel()
{
    if (mImager && !mImager->isSimulated() && mImager->lens())
        return true;
    const QMessageBox::StandardButton answer =
        Dialogs::information(this, tr("Cancel Calibration"),
                             tr("Instrument is not calibrated. You will not be able to use the "
                                "instrument.\n\n"
                                "Do you want to cancel the calibration?"),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
    // Every answer except No counts as consent to leave.
    return answer != QMessageBox::No;
}

void InstrumentSetupWizard::setProcedureRunning(bool running)
{
    // A repeated call must not get past this test: a second true would save the buttons as
    // disabled, and the release would then leave them so.
    if (running == mProcedureRunning)
        return;
    mProcedureRunning = running;
    if (running) {
        mButtonStates.clear();
        for (QWizard::WizardButton which : kHeldButtons) {
            QAbstractButton* b = button(which);
            mButtonStates.append(b->isEnabled());
            b->setEnabled(false);
        }
    } else {
        int i = 0;
        // Each button returns to its saved state, not simply to enabled: a Back button that was
        // off before the procedure is off again after it.
        for (QWizard::WizardButton which : kHeldButtons)
            button(which)->setEnabled(mButtonStates.value(i++, true));
        // The procedure may have made the page complete.
        if (QWizardPage* page = currentPage())
            emit page->completeChanged();
    }
}

void InstrumentSetupWizard::abandon()
{
    // The flag is cleared first so the held buttons are released. QWizard::done is then called
    // directly, which passes by the confirmation and this class's own done.
    setProcedureRunning(false);
    QWizard::done(QDialog::Rejected);
    lampsOff();
}

void InstrumentSetupWizard::reject()
{
    if (mProcedureRunning || !confirmCancel())
        return;
    lampsOff();
    // The base class comes back through the virtual done, so lampsOff runs a second time, which
    // only repeats the switching.
    QWizard::reject();
}

void InstrumentSetupWizard::closeEvent(QCloseEvent* event)
{
    // The close box is handled here without calling reject, so the user is asked only once.
    if (mProcedureRunning || !confirmCancel()) {
        event->ignore();
        return;
    }
    lampsOff();
    event->accept();
}

void InstrumentSetupWizard::done(int result)
{
    // Ignoring the call keeps the wizard open until the procedure has returned and released it.
    if (mProcedureRunning)
        return;
    lampsOff();
    QWizard::done(result);
}

void InstrumentSetupWizard::lampsOff()
{
    if (!mImager)
        return;
    // Set before the attempt, so a controller that throws is not tried again by the destructor.
    // Without an imager the flag stays false, and the destructor's call returns just as early.
    mLampsSwitchedOff = true;
    try {
        mImager->switchLightsOff(false);
    } catch (...) {
        // A controller that no longer answers has no lamp to switch off
        // that the program could reach; leaving must still succeed.
    }
}
