/*
 * Puts together the pages of the first set-up and decides the path through them. The constructor
 * adds the pages in the order the user meets them, which gives the step numbers, while nextId()
 * works with the page ids, two for each tray. The base class calls the remaining overrides when a
 * page is activated or the wizard is about to close.
 */
#include "wizards/PNVSetupWizard.h"

#include "wizards/PNVSetupDarkImagePage.h"
#include "wizards/PNVSetupTrayInitializationPage.h"
#include "wizards/PNVSetupTrayInsertPage.h"
#include "wizards/PNVSetupTraySummaryPage.h"
#include "wizards/PNVSetupWizardStartPage.h"

#include "imagers/PendrelImager.h"
#include "protocols/ImagerManagerIF.h"
#include "settings/ProductName.h"
#include "widgets/Dialogs.h"

PNVSetupWizard::PNVSetupWizard(PendrelImager* imager, QWidget* parent, Qt::WindowFlags flags)
    : PNVSetupWizardBase(imager, parent, flags)
{
    setObjectName(QStringLiteral("PNVSetupWizard"));
    addStep(StartPage, new PNVSetupWizardStartPage(imager, this));
    addStep(DarkImagePage, new PNVSetupDarkImagePage(imager, this));
    for (int tray : PendrelImager::trayTypes()) {
        addStep(insertPageId(tray), new PNVSetupTrayInsertPage(imager, tray, this));
        addStep(insertPageId(tray) + 1, new PNVSetupTrayInitializationPage(imager, tray, this));
        // Ends as the initialisation page of the last tray added, where nextId() turns to the
        // summary; with trays 0 to 3 in that order it is 11.
        mLastTrayPageId = insertPageId(tray) + 1;
    }
    auto* summary = new PNVSetupTraySummaryPage(imager, this);
    addStep(SummaryPage, summary);
    // Done before the connection below, so a signal sent here does not reach the wizard, which
    // already holds this value.
    summary->hideRunProtocolOption(false, mRunProtocolOnCompletion);
    connect(summary, &PNVSetupTraySummaryPage::runProtocolOnCompletionChange, this,
            &PNVSetupWizardBase::onRunProtocolOnCompletionChange);
    // Connects the pages that exist by now, so it has to follow the last addStep().
    connectPageSignals(pageIds());
}

PNVSetupTraySummaryPage* PNVSetupWizard::summaryPage() const
{
    return qobject_cast<PNVSetupTraySummaryPage*>(page(SummaryPage));
}

int PNVSetupWizard::nextId() const
{
    const int id = currentId();
    switch (id) {
    case StartPage:
        return DarkImagePage;
    case DarkImagePage:
        return FirstTrayPage;
    case SummaryPage:
        return -1;
    default:
        break;
    }
    // A skipped insert page counts as its own initialisation page: skipped, page 6 becomes 7 and
    // leads to 8; with the tray in, 6 leads to 7. With 11 as the last tray page, skipping 10 leads
    // to the summary.
    int next = id;
    if (auto* insert = qobject_cast<PNVSetupTrayInsertPage*>(currentPage())) {
        if (insert->skipped())
            ++next;
    }
    return next == mLastTrayPageId ? SummaryPage : next + 1;
}

void PNVSetupWizard::updateTitle(int pageId)
{
    // Steps count the order of adding, not the ids: the first tray page has id 4 but is step 3,
    // and with four trays the summary, id 3, is step 11 of 11.
    setWindowTitle(tr("%1 Setup Wizard - Step %2/%3")
                       .arg(ImagerManagerIF::imagerTypeName(ImagerManagerIF::PendrelImagerType))
                       .arg(stepOfPage(pageId))
                       .arg(stepCount()));
}

bool PNVSetupWizard::confirmCancel()
{
    return Dialogs::warning(this, productName(),
                            tr("Closing this wizard deletes all your setup information.\n\n Do you want to close the "
                               "wizard?"),
                            QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}

void PNVSetupWizard::revertSetup()
{
    imager()->resetDarkImage();
}

bool PNVSetupWizard::isLastStep() const
{
    return currentId() == SummaryPage;
}
