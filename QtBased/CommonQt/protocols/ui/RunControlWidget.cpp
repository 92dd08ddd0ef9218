/*
 * Builds the panel shown during a run and switches its stack of pages as the run moves from phase
 * to phase. showControls prepares a page before bringing it to the front, and updateProgress
 * passes a restart on to the page in front. Both take the stack's current index as the phase, so
 * no second record of it has to be kept in step. A click on the cancel button only emits
 * runCanceled; ending the run is left to whoever is connected.
 */
#include "protocols/ui/RunControlWidget.h"

#include "protocols/ui/ActivationControlWidget.h"
#include "protocols/ui/ButtonStyleSheet.h"
#include "protocols/ui/ImagingControlWidget.h"
#include "protocols/ui/PositionControlWidget.h"
#include "protocols/ui/ProtocolWindow.h"
#include "protocols/ui/SamControlWidget.h"
#include "protocols/ui/SelectorPanelPainter.h"
#include "protocols/ui/StepSelectorButton.h"
#include "protocols/ui/TitleWidget.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

RunControlWidget::RunControlWidget(ProtocolWindow* window, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), mWindow(window)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(newSelectorPanelTitle(tr("Run"), this));

    auto* inner = new QVBoxLayout;
    inner->setContentsMargins(10, 10, 10, 10);
    inner->setSpacing(1);
    inner->addWidget(new QLabel(tr("Creating Image File:"), this));
    mResultFile = new QLabel(tr("Results_File"), this);
    mResultFile->setWordWrap(true);
    QFont italic = mResultFile->font();
    italic.setItalic(true);
    mResultFile->setFont(italic);
    inner->addWidget(mResultFile);
    inner->addSpacing(20);

    mPages = new QStackedWidget(this);
    mActivation = new ActivationControlWidget(window, mPages);
    mPosition = new PositionControlWidget(window, mPages);
    mImaging = new ImagingControlWidget(window, mPages);
    mAccumulation = new SamControlWidget(window, mPages);
    // The order of these calls gives each page its index, which must equal its EControlPage value:
    // the blank widget gets 0 for NoControls, the accumulation page 4. A page inserted in between
    // would shift the later ones.
    mPages->addWidget(new QWidget(mPages));
    mPages->addWidget(mActivation);
    mPages->addWidget(mPosition);
    mPages->addWidget(mImaging);
    mPages->addWidget(mAccumulation);
    inner->addWidget(mPages);
    inner->addItem(new QSpacerItem(10, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));

    auto* row = new QHBoxLayout;
    row->addItem(new QSpacerItem(5, 5, QSizePolicy::Expanding, QSizePolicy::Minimum));
    mCancel = new QPushButton(tr("Cancel\nRun"), this);
    mCancel->setFixedHeight(40);
    mCancel->setFixedWidth(100);
    applyButtonStyleSheet(mCancel, QColor(QStringLiteral("#ff0000")), QColor(QStringLiteral("#ff9f9f")));
    row->addWidget(mCancel);
    row->addItem(new QSpacerItem(5, 5, QSizePolicy::Expanding, QSizePolicy::Minimum));
    inner->addLayout(row);
    inner->addSpacing(10);
    outer->addLayout(inner);

    connect(mCancel, &QPushButton::clicked, this, &RunControlWidget::runCanceled);
}

RunControlWidget::~RunControlWidget() = default;

int RunControlWidget::currentPage() const
{
    return mPages->currentIndex();
}

void RunControlWidget::showControls(int page)
{
    if (page < NoControls || page > AccumulationControls)
        return;
    // The index still names the page being left, so this has to come before setCurrentIndex.
    // Asking for the accumulation page while it is in front stops it first and resets it below.
    if (mPages->currentIndex() == AccumulationControls)
        mAccumulation->stop();
    switch (page) {
    case ActivationControls:
        mActivation->reset();
        break;
    case PositionControls:
        mPosition->setLightChecked(true);
        break;
    case AccumulationControls:
        mAccumulation->reset();
        break;
    case ImagingControls:
        mImaging->reset();
        break;
    default:
        break;
    }
    mPages->setCurrentIndex(page);
}

// Acts on the activation and accumulation pages only; with another page in front the call does
// nothing.
void RunControlWidget::updateProgress()
{
    if (mPages->currentIndex() == ActivationControls)
        mActivation->start();
    else if (mPages->currentIndex() == AccumulationControls)
        mAccumulation->start();
}

void RunControlWidget::setResultFileName(const QString& text)
{
    mResultFile->setText(text);
}

void RunControlWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Without a window the panel is painted as outside the default protocol mode.
    paintSelectorPanel(painter, rect(), mWindow && mWindow->isDefaultProtocolMode());
}
