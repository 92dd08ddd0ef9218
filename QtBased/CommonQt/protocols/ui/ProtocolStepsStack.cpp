/*
 * Builds the pages that the imager type calls for, keeps them in one stacked widget and maps step
 * ids to their indexes there. The pages share the window's protocol record, so a change of step
 * reloads the target page from it, fades over, rewrites the header and greys the page if its step
 * is off. setStepEnabled writes the on/off flags to the record and signals the partner step it had
 * to change, so that the step selector can follow. Lookups for a step without a page fall back to
 * the summary, which therefore has to be present.
 */
#include "protocols/ui/ProtocolStepsStack.h"

#include "protocols/ImagerManagerIF.h"
#include "protocols/ProtocolSettings.h"
#include "protocols/ui/ActivationStepWidget.h"
#include "protocols/ui/FeatureStepWidget.h"
#include "protocols/ui/FittingScrollArea.h"
#include "protocols/ui/ImagingKQStepWidget.h"
#include "protocols/ui/ImagingNMStepWidget.h"
#include "protocols/ui/ImagingPNVStepWidget.h"
#include "protocols/ui/ProtocolSummaryWidget.h"
#include "protocols/ui/ReportStepWidget.h"
#include "protocols/ui/StandardsStepWidget.h"
#include "toolboxes/FaderWidget.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

ProtocolStepsStack::ProtocolStepsStack(ProtocolWindow* window, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), mWindow(window)
{
    ProtocolSettings* settings = mWindow->protocolSettings();

    auto* header = new QHBoxLayout;
    mHeader = new QLabel(tr("Header"), this);
    QFont headerFont(QStringLiteral("Arial"), 12);
    headerFont.setBold(true);
    mHeader->setFont(headerFont);
    header->addWidget(mHeader);
    header->addItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    mPages = new QStackedWidget(this);
    // A page taller or wider than the room the window has (a larger desktop
    // font on a laptop screen) scrolls below the header instead of pushing
    // the window, and the run button beside it, off the screen. Where there
    // is room the area asks for the whole page, so nothing scrolls.
    mScrollArea = new FittingScrollArea(this);
    mScrollArea->setObjectName(QStringLiteral("stepScrollArea"));
    mScrollArea->setWidget(mPages);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(header);
    layout->addWidget(line);
    layout->addWidget(mScrollArea);

    // The summary is added first, so it has index 0 and is the page the stack shows until showStep
    // picks another.
    addPage(ProtocolWindow::StepSummary, new ProtocolSummaryWidget(settings, -1, mPages), true);
    // With an activation page imaging becomes step 2 and detection, molecular weight and output
    // become 3, 4 and 5; without one the four are numbered 1 to 4.
    int imagingNumber = 1;
    if (ImagerManagerIF::isNimbraImagerType(settings->imagerType())) {
        addPage(ProtocolWindow::StepActivation, new ActivationStepWidget(settings, 1, mPages),
                settings->enableActivation());
        imagingNumber = 2;
    }
    // The imaging page belongs to the imager: each kind of imager brings its
    // own. An imager without one here has no imaging page to show yet.
    if (ImagerManagerIF::isNimbraImagerType(settings->imagerType()))
        addPage(ProtocolWindow::StepImaging, new ImagingNMStepWidget(settings, imagingNumber, mPages), true);
    else if (ImagerManagerIF::isTolvarImagerType(settings->imagerType()))
        addPage(ProtocolWindow::StepImaging, new ImagingKQStepWidget(settings, imagingNumber, mPages), true);
    else if (settings->imagerType() == ImagerManagerIF::PendrelImagerType)
        addPage(ProtocolWindow::StepImaging, new ImagingPNVStepWidget(mWindow, settings, imagingNumber, mPages),
                true);
    addPage(ProtocolWindow::StepDetection, new FeatureStepWidget(settings, imagingNumber + 1, mPages),
            settings->enableDetection());
    addPage(ProtocolWindow::StepMolecularWeight,
            new StandardsStepWidget(mWindow->mainWindow(), settings, imagingNumber + 2, mPages),
            settings->enableMwAnalysis());
    addPage(ProtocolWindow::StepOutput, new ReportStepWidget(settings, imagingNumber + 3, mPages),
            settings->enableReport());
}

ProtocolStepsStack::~ProtocolStepsStack() = default;

void ProtocolStepsStack::addPage(int step, ProtocolStepWidget* page, bool enabled)
{
    // No code here takes a page out again, so the index returned by the stack stays valid for the
    // life of the window.
    mPageIndex.insert(step, mPages->addWidget(page));
    page->setEnabled(enabled);
}

ProtocolStepWidget* ProtocolStepsStack::page(int step) const
{
    // A step without a page gets the summary's index, so a caller that must not touch the wrong
    // page tests hasPage first.
    const int index = mPageIndex.value(step, mPageIndex.value(ProtocolWindow::StepSummary));
    // The static cast holds because only addPage fills the stack, and it accepts nothing but
    // ProtocolStepWidget pointers.
    return static_cast<ProtocolStepWidget*>(mPages->widget(index));
}

ProtocolStepWidget* ProtocolStepsStack::currentPage() const
{
    return static_cast<ProtocolStepWidget*>(mPages->currentWidget());
}

void ProtocolStepsStack::refreshCurrentPage()
{
    if (ProtocolStepWidget* shown = currentPage())
        shown->refreshFromSettings();
}

bool ProtocolStepsStack::isStepOn(int step) const
{
    // The summary and imaging steps have no switch in the record, so they reach the default case
    // and count as on.
    const ProtocolSettings* settings = mWindow->protocolSettings();
    switch (step) {
    case ProtocolWindow::StepActivation:
        return settings->enableActivation();
    case ProtocolWindow::StepDetection:
        return settings->enableDetection();
    case ProtocolWindow::StepMolecularWeight:
        return settings->enableMwAnalysis();
    case ProtocolWindow::StepOutput:
        return settings->enableReport();
    default:
        return true;
    }
}

void ProtocolStepsStack::showStep(ProtocolWindow::EProtocolStep step)
{
    // The overload with one argument is the one connected to the selector's signal, and it fades.
    showStep(step, true);
}

void ProtocolStepsStack::showStep(ProtocolWindow::EProtocolStep step, bool fade)
{
    // For an imager without an imaging page the page shown before simply stays.
    if (!hasPage(step))
        return;
    // A fade still running is closed before another starts, and the pointer is cleared so that
    // runningFade does not return the old one.
    if (mFader) {
        mFader->close();
        mFader.clear();
    }
    ProtocolStepWidget* target = page(step);
    // Another page may have changed the record while this one was hidden, so it is reloaded before
    // it comes into view.
    target->refreshFromSettings();

    QWidget* before = mPages->currentWidget();
    // There is no fade while nothing is on screen yet, as in the window's constructor, or when the
    // page shown is chosen again.
    const bool fading = fade && before && before->isVisible() && before != target;
    // The fade starts from the page as it looked before the switch.
    const QPixmap picture = fading ? before->grab() : QPixmap();
    mPages->setCurrentWidget(target);
    // Each page is shown from its top.
    mScrollArea->ensureVisible(0, 0, 0, 0);
    if (fading) {
        mFader = new FaderWidget(target, picture);
        mFader->start();
    }

    // A page numbered 2 gets "2. " in front of its title; the summary, with -1, shows the title
    // alone.
    if (target->stepNumber() != -1)
        mHeader->setText(tr("%1. ").arg(target->stepNumber()) + target->stepTitle());
    else
        mHeader->setText(target->stepTitle());

    if (step == ProtocolWindow::StepSummary)
        static_cast<ProtocolSummaryWidget*>(target)->refreshSummary();
    else
        target->setEnabled(isStepOn(step));
}

void ProtocolStepsStack::setStepEnabled(ProtocolWindow::EProtocolStep step, bool enabled)
{
    ProtocolSettings* settings = mWindow->protocolSettings();
    switch (step) {
    case ProtocolWindow::StepActivation:
        settings->setEnableActivation(enabled);
        break;
    case ProtocolWindow::StepDetection:
        settings->setEnableDetection(enabled);
        // The flag is written before the signal goes out, so a receiver that reads the record
        // finds the new state. The signal is sent even if molecular weight was off already.
        if (!enabled) {
            settings->setEnableMwAnalysis(false);
            emit stepStateChanged(ProtocolWindow::StepMolecularWeight, false);
        }
        break;
    case ProtocolWindow::StepMolecularWeight:
        settings->setEnableMwAnalysis(enabled);
        if (enabled && !settings->enableDetection()) {
            settings->setEnableDetection(true);
            emit stepStateChanged(ProtocolWindow::StepDetection, true);
        }
        break;
    case ProtocolWindow::StepOutput:
        settings->setEnableReport(enabled);
        break;
    default:
        break;
    }
    // Only the page of the given step is greyed here; showStep brings the partner's page into line
    // when it is next shown.
    if (hasPage(step))
        page(step)->setEnabled(enabled);
}
