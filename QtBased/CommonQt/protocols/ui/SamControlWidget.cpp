/*
 * Shows the progress of an accumulation series and then the choice of an image, as two pages of
 * one stack. reset() prepares the first page, start() takes the starting time and begins the
 * ticks, and each tick computes the times afresh from the device clock, so late ticks add up to no
 * error. finishAccumulation() ends the ticks and turns to the choice page, while stop() ends them
 * and releases the preview. A timer id of -1 means that no timer runs. The window may be null, in
 * which case the times count against 0 and there is no preview.
 */
#include "protocols/ui/SamControlWidget.h"

#include "image/ImageTransform.h"
#include "protocols/ProtocolSettings.h"
#include "protocols/ui/ButtonStyleSheet.h"
#include "protocols/ui/ProtocolWindow.h"
#include "views/ImageTransformWidget.h"
#include "views/ImageZoomViewWidget.h"

#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTime>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The labels change once a second; ten ticks a second keep each change close to the moment it is
// due.
constexpr int kDisplayIntervalMs = 100;

QString minutesAndSeconds(int seconds)
{
    // Adds the seconds to midnight and prints the minutes and seconds of the result: 125 gives
    // "02:05".
    return QTime(0, 0, 0).addSecs(seconds).toString(QStringLiteral("mm:ss"));
}

} // namespace

SamControlWidget::SamControlWidget(ProtocolWindow* window, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), mWindow(window)
{
    mPages = new QStackedWidget(this);
    auto* timePage = new QWidget(mPages);
    auto* timeLayout = new QVBoxLayout(timePage);
    timeLayout->setContentsMargins(0, 0, 0, 0);
    timeLayout->addWidget(new QLabel(tr("Signal Accumulation Time"), timePage));
    auto* grid = new QGridLayout;
    mElapsed = new QLabel(QStringLiteral("00:00"), timePage);
    mRemaining = new QLabel(QStringLiteral("05:00"), timePage);
    grid->addWidget(new QLabel(tr("Elapsed:"), timePage), 0, 0);
    grid->addWidget(mElapsed, 0, 1);
    grid->addWidget(new QLabel(tr("Remaining:"), timePage), 1, 0);
    grid->addWidget(mRemaining, 1, 1);
    timeLayout->addLayout(grid);
    timeLayout->addSpacing(5);
    mBar = new QProgressBar(timePage);
    mBar->setTextVisible(false);
    mBar->setValue(50);
    timeLayout->addWidget(mBar);
    timeLayout->addSpacing(5);

    auto* choicePage = new QWidget(mPages);
    auto* choiceLayout = new QVBoxLayout(choicePage);
    choiceLayout->setContentsMargins(0, 0, 0, 0);
    auto* instruction = new QLabel(tr("Select image and click yellow button to continue the protocol run with the "
                                      "selected image. All other images will be deleted."),
                                   choicePage);
    instruction->setWordWrap(true);
    QFont bold = instruction->font();
    bold.setWeight(75);
    instruction->setFont(bold);
    instruction->setMaximumWidth(180);
    choiceLayout->addWidget(instruction);
    // The order of these two calls fixes the page numbers: reset() selects index 0 for the times
    // and finishAccumulation() index 1 for the choice.
    mPages->addWidget(timePage);
    mPages->addWidget(choicePage);

    mContinue = new QPushButton(tr("Stop Acquire\nand Continue\nwith Selected"), this);
    mContinue->setFixedHeight(60);
    mContinue->setFixedWidth(100);
    applyButtonStyleSheet(mContinue, QColor(QStringLiteral("#ffff00")), QColor(QStringLiteral("#ffffdf")));

    mTransform = new ImageTransformWidget(this);
    mTransform->setMaximumHeight(85);
    mTransform->setToolTip(tr("Right click to auto transform"));
    // With this policy Qt builds the context menu from the actions added to the widget, so the
    // right click needs no handler of its own.
    mTransform->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* automatic = new QAction(tr("Auto Transform"), mTransform);
    mTransform->addAction(automatic);
    connect(automatic, &QAction::triggered, this, &SamControlWidget::onAutoTransform);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 10, 0, 10);
    layout->setSpacing(1);
    layout->addWidget(mPages);
    auto* row = new QHBoxLayout;
    row->addItem(new QSpacerItem(5, 5, QSizePolicy::Expanding, QSizePolicy::Minimum));
    row->addWidget(mContinue);
    row->addItem(new QSpacerItem(5, 5, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addLayout(row);
    layout->addSpacing(10);
    layout->addWidget(new QLabel(tr("Image Transform:"), this));
    layout->addWidget(mTransform);
    layout->addItem(new QSpacerItem(1, 1, QSizePolicy::Fixed, QSizePolicy::Expanding));

    // One slot serves the button under both of its captions, during the series and after it.
    if (mWindow)
        connect(mContinue, &QPushButton::clicked, mWindow, &ProtocolWindow::onSkipAndContinue);
}

SamControlWidget::~SamControlWidget() = default;

void SamControlWidget::reset()
{
    showTimes(0, mWindow ? mWindow->protocolSettings()->lastImageTime() : 0, 0.0);
    mPages->setCurrentIndex(0);
    mContinue->setText(tr("Stop Acquire\nand Continue\nwith Selected"));
    mContinue->setEnabled(false);
    attachImageView();
}

void SamControlWidget::start()
{
    // A timer still running must go first. Its id would be overwritten below, and it would then go
    // on firing with nothing left to stop it by.
    if (mTimerId != -1)
        killTimer(mTimerId);
    mStarted = OstrelNative::deviceClock().now();
    mTimerId = startTimer(kDisplayIntervalMs);
}

void SamControlWidget::stop()
{
    // The control lets go of the preview even when no timer is running, so stop() can be called
    // more than once.
    mTransform->setImageView(nullptr);
    if (mTimerId != -1) {
        killTimer(mTimerId);
        mTimerId = -1;
    }
}

void SamControlWidget::setContinueEnabled(bool on)
{
    mContinue->setEnabled(on);
}

void SamControlWidget::finishAccumulation()
{
    // Unlike stop(), this leaves the transform control on the preview, so the display can still be
    // adjusted while an image is chosen. The button's enabled state is not touched either.
    if (mTimerId != -1) {
        killTimer(mTimerId);
        mTimerId = -1;
    }
    mPages->setCurrentIndex(1);
    mContinue->setText(tr("Select Image\nand Continue"));
}

void SamControlWidget::attachImageView()
{
    mTransform->setImageView(mWindow ? mWindow->previewView() : nullptr);
}

void SamControlWidget::showTimes(int elapsedSeconds, int remainingSeconds, double fraction)
{
    mElapsed->setText(minutesAndSeconds(elapsedSeconds));
    mRemaining->setText(minutesAndSeconds(remainingSeconds));
    // Maps a fraction from 0 to 1 onto the bar's range, cutting off decimals: with the range 0 to
    // 100, 0.256 sets 25.
    mBar->setValue(mBar->minimum() + static_cast<int>((mBar->maximum() - mBar->minimum()) * fraction));
}

void SamControlWidget::updateTimes()
{
    // With a last image time of 300 s and 75400 ms since the start, elapsed is 75, remaining 225
    // and the fraction 0.25. After 310 s the elapsed label goes on to "05:10", while remaining
    // stays at 0 and the bar at its end. A last time of 0 gives a full bar instead of a division
    // by zero.
    const int last = mWindow ? mWindow->protocolSettings()->lastImageTime() : 0;
    const int elapsed = static_cast<int>(OstrelNative::deviceClock().elapsedMilliseconds(mStarted) / 1000);
    const double fraction = last > 0 ? static_cast<double>(std::min(last, elapsed)) / last : 1.0;
    showTimes(elapsed, std::max(last - elapsed, 0), fraction);
}

void SamControlWidget::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == mTimerId)
        updateTimes();
    else
        QWidget::timerEvent(event);
}

void SamControlWidget::onAutoTransform()
{
    ImageZoomViewWidget* view = mWindow ? mWindow->previewView() : nullptr;
    if (!view || !view->image())
        return;
    // The automatic values are computed from the image now shown. Just the low and high fractions
    // and gamma are taken over; the view's other parameters stay as they were.
    const OstrelNative::ImageTransform automatic(*view->image());
    OstrelNative::ImageTransformParameters parameters = view->imageTransform();
    parameters.lowFraction = automatic.parameters().lowFraction;
    parameters.highFraction = automatic.parameters().highFraction;
    parameters.gamma = automatic.parameters().gamma;
    view->setImageTransform(parameters);
    // The view is bound again after the change, so the control is handed it with the new
    // parameters in place.
    attachImageView();
}
