#include "wizards/PNVSetupWizardBase.h"

#include "wizards/InstrumentResources.h"
#include "wizards/PNVSetupWizardPage.h"

#include "imagers/ImagerManager.h"
#include "imagers/PendrelImager.h"
#include "settings/ProductName.h"
#include "system/Exception.h"
#include "widgets/Dialogs.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QScreen>
#include <QEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>

PNVSetupWizardBase::PNVSetupWizardBase(PendrelImager* imager, QWidget* parent, Qt::WindowFlags flags)
    : QWizard(parent, flags | Qt::WindowTitleHint | Qt::WindowSystemMenuHint), mImager(imager)
{
    initInstrumentResources();
    setObjectName(QStringLiteral("PNVSetupWizardBase"));
    setOption(QWizard::NoBackButtonOnStartPage, true);
    setMinimumHeight(450);
    // No page of these wizards goes back; a page that allows it puts the
    // button in again.
    setButtonLayout({QWizard::Stretch, QWizard::NextButton, QWizard::FinishButton, QWizard::CancelButton});
    connect(this, &QWizard::currentIdChanged, this, &PNVSetupWizardBase::pageActivated);
}

PNVSetupWizardBase::~PNVSetupWizardBase()
{
    if (mCloseImagerOnDestroy) {
        if (ImagerManager* manager = ImagerManager::instance())
            manager->closeImager(mImager);
    }
}

void PNVSetupWizardBase::addStep(int pageId, QWizardPage* page)
{
    setPage(pageId, page);
    ++mStepCount;
    mStepOfPage[pageId] = mStepCount;
}

void PNVSetupWizardBase::connectPageSignals(const QList<int>& pageIds)
{
    for (int id : pageIds) {
        auto* page = qobject_cast<PNVSetupWizardPage*>(this->page(id));
        if (!page)
            continue;
        connect(page, &PNVSetupWizardPage::onAsynOperationComplete, this,
                &PNVSetupWizardBase::onAsynOperationComplete);
        connect(page, &PNVSetupWizardPage::onTerminateWizard, this, &PNVSetupWizardBase::onTerminateWizard);
        // The wizard redoes its buttons whenever a page's state changes; the
        // last step keeps its Cancel button hidden after that.
        connect(page, &QWizardPage::completeChanged, this, &PNVSetupWizardBase::updateCancelButton);
    }
}

void PNVSetupWizardBase::pageActivated(int pageId)
{
    if (mActivePageId != -1 && mActivePageId != pageId) {
        if (auto* previous = qobject_cast<PNVSetupWizardPage*>(page(mActivePageId)))
            previous->setActive(false);
    }
    // Noted before the page hears of it: a page may move the wizard on at
    // once (the summary page restarts it), which activates the next page
    // from inside this call.
    mActivePageId = pageId;
    if (pageId == -1)
        return;
    if (auto* next = qobject_cast<PNVSetupWizardPage*>(page(pageId)))
        next->setActive(true);
    if (pageId == currentId()) {
        updateTitle(pageId);
        updateCancelButton();
    }
    // Once the page is laid out in the room the wizard has, and again
    // whenever its layout changes its size (the layout may come after this
    // call on a busy machine).
    if (QWizardPage* current = page(pageId))
        current->installEventFilter(this);
    QTimer::singleShot(0, this, &PNVSetupWizardBase::growToCurrentPage);
}

bool PNVSetupWizardBase::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == currentPage()
        && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show))
        QTimer::singleShot(0, this, &PNVSetupWizardBase::growToCurrentPage);
    return QWizard::eventFilter(watched, event);
}

void PNVSetupWizardBase::growToCurrentPage()
{
    // The wizard's least height is its own, not its pages': the toolkit then
    // leaves its height to the wizard, and a page taller than the height the
    // wizard opened with would be squeezed (the summary's tray pictures cut
    // top and bottom). The page gets the height it needs, within the work area.
    QWizardPage* shown = currentPage();
    if (!isVisible() || !shown || !shown->isVisible())
        return;
    int missing = shown->minimumSizeHint().expandedTo(shown->minimumSize()).height() - shown->height();
    if (missing <= 0)
        return;
    // At a fractional scale (150 %) the window system may give a pixel less
    // than asked; one to spare keeps the page whole.
    const qreal ratio = devicePixelRatioF();
    if (!qFuzzyCompare(ratio, std::round(ratio)))
        missing += 1;
    const QScreen* screen = this->screen();
    const QRect work = screen ? screen->availableGeometry() : QRect();
    QRect frame = frameGeometry();
    int grown = missing;
    if (work.isValid())
        grown = std::min(grown, work.height() - frame.height());
    if (grown <= 0)
        return;
    frame.setHeight(frame.height() + grown);
    // Grown downwards; where the bottom would pass the work area's, the
    // window moves up just as far.
    const int over = work.isValid() ? frame.bottom() - work.bottom() : 0;
    if (over > 0)
        move(pos() - QPoint(0, over));
    resize(width(), height() + grown);
}

void PNVSetupWizardBase::updateCancelButton()
{
    button(QWizard::CancelButton)->setVisible(!isLastStep());
}

bool PNVSetupWizardBase::prepareToClose(int result, bool& busy)
{
    busy = false;
    auto* current = qobject_cast<PNVSetupWizardPage*>(currentPage());
    if (current && !current->canLeave())
        return false;
    if (result == QDialog::Rejected && !isLastStep()) {
        if (!confirmCancel())
            return false;
        revertSetup();
    }
    if (current) {
        current->cancelOperation();
        busy = current->isBusy();
    }
    return true;
}

void PNVSetupWizardBase::done(int result)
{
    if (!prepareToClose(result, mClosePending))
        return;
    if (result == QDialog::Rejected)
        mRunProtocolOnCompletion = false;
    if (mClosePending) {
        // The page's operation sees the cancel at its next step; the wizard
        // ends when it has returned.
        hide();
        return;
    }
    QWizard::done(result);
}

void PNVSetupWizardBase::closeEvent(QCloseEvent* event)
{
    if (!isVisible()) {
        // Ended already (or waiting for an operation): nothing more to ask.
        event->accept();
        return;
    }
    const bool leave = prepareToClose(QDialog::Rejected, mClosePending);
    if (leave && !mClosePending)
        event->accept();
    else
        event->ignore();
}

void PNVSetupWizardBase::onRunProtocolOnCompletionChange(int state)
{
    mRunProtocolOnCompletion = state != 0;
}

void PNVSetupWizardBase::onAsynOperationComplete(PNVSetupWizardPage*)
{
    if (!mClosePending)
        return;
    mClosePending = false;
    QWizard::done(QDialog::Rejected);
}

void PNVSetupWizardBase::onTerminateWizard(OstrelNative::Exception& exception, PNVSetupWizardPage*)
{
    hide();
    const QString message = exception.message();
    const QString text = message.isEmpty()
                           ? tr("An unexpected error has occurred. Check instrument power and cable connections.")
                           : tr("An unexpected error has occurred. %1").arg(message);
    Dialogs::critical(this, productName(), text);
    revertSetup();
    mRunProtocolOnCompletion = false;
    mClosePending = false;
    QWizard::done(QDialog::Rejected);
}
