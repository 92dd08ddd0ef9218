/*
 * Strings together the pages that initialise one newly found tray and fixes where the sequence
 * ends. The constructor adds the steps in page id order and records the last one in mLastPageId,
 * on which isLastStep() and through it nextId() rely. Cancelling has its own confirmation text,
 * and revertSetup() makes the imager forget the tray.
 */
#include "wizards/PNVNewTrayWizard.h"

#include "wizards/PNVSetupNewTrayFoundPage.h"
#include "wizards/PNVSetupTrayInitializationPage.h"
#include "wizards/PNVSetupTraySummaryPage.h"

#include "imagers/PendrelImager.h"
#include "protocols/ImagerManagerIF.h"
#include "settings/ProductName.h"
#include "widgets/Dialogs.h"

PNVNewTrayWizard::PNVNewTrayWizard(PendrelImager* imager, int trayType, bool withoutSummary, QWidget* parent,
                                   Qt::WindowFlags flags)
    : PNVSetupWizardBase(imager, parent, flags), mTrayType(trayType)
{
    setObjectName(QStringLiteral("PNVNewTrayWizard"));
    auto* found = new PNVSetupNewTrayFoundPage(imager, trayType, this);
    found->setBackEnabled(false);
    addStep(NewTrayPage, found);
    auto* initialization = new PNVSetupTrayInitializationPage(imager, trayType, this);
    initialization->setBackEnabled(false);
    addStep(InitializationPage, initialization);
    // The initialisation page is last unless a summary is added below, which then moves the end to
    // SummaryPage.
    mLastPageId = InitializationPage;
    if (!withoutSummary) {
        auto* summary = new PNVSetupTraySummaryPage(imager, this);
        summary->setBackEnabled(false);
        addStep(SummaryPage, summary);
        summary->hideRunProtocolOption(false, mRunProtocolOnCompletion);
        connect(summary, &PNVSetupTraySummaryPage::runProtocolOnCompletionChange, this,
                &PNVSetupWizardBase::onRunProtocolOnCompletionChange);
        mLastPageId = SummaryPage;
    }
    // Comes after the last addStep(), so that the optional summary is already among the pages.
    connectPageSignals(pageIds());
}

void PNVNewTrayWizard::disableRunProtocolOption()
{
    mRunProtocolOnCompletion = false;
    // page() returns null when the wizard was built without a summary; the cast then gives null
    // and only the flag changes.
    if (auto* summary = qobject_cast<PNVSetupTraySummaryPage*>(page(SummaryPage)))
        summary->hideRunProtocolOption(true, false);
}

int PNVNewTrayWizard::nextId() const
{
    // Relies on the page ids being consecutive: with a summary the path is 0, 1, 2, -1, without it
    // 0, 1, -1.
    return isLastStep() ? -1 : currentId() + 1;
}

void PNVNewTrayWizard::updateTitle(int pageId)
{
    setWindowTitle(tr("%1 New Tray Found Wizard - Step %2/%3")
                       .arg(ImagerManagerIF::imagerTypeName(ImagerManagerIF::PendrelImagerType))
                       .arg(stepOfPage(pageId))
                       .arg(stepCount()));
}

bool PNVNewTrayWizard::confirmCancel()
{
    // No is the default button, so pressing Enter keeps the wizard open.
    return Dialogs::warning(this, productName(),
                            tr("The %1 will not be available if you cancel the setup wizard.\nDo you want to cancel "
                               "the wizard?")
                                .arg(PendrelApplication::trayTypeName(mTrayType)),
                            QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}

void PNVNewTrayWizard::revertSetup()
{
    imager()->forgetTray(mTrayType);
}

bool PNVNewTrayWizard::isLastStep() const
{
    return currentId() == mLastPageId;
}
