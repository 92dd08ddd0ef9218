/*
 * Shows the progress of an activation from two inputs: the start time noted by start() and the
 * length worked out afresh from the window's protocol settings and imager. While the timer runs,
 * each tick goes through timerEvent to updateTimes, which hands both times and the bar's fraction
 * to showTimes; reset calls showTimes directly. The timer id doubles as the running flag, with -1
 * for stopped. Reaching the full length does not stop the timer here: the display runs on until
 * stop() is called.
 */
#include "protocols/ui/ActivationControlWidget.h"

#include "protocols/Imager.h"
#include "protocols/ProtocolSettings.h"
#include "protocols/ui/ButtonStyleSheet.h"
#include "protocols/ui/ProtocolWindow.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTime>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr int kDisplayIntervalMs = 100;

// Meant for times below an hour, as hours are not shown: 150 seconds give "02:30".
QString minutesAndSeconds(int seconds)
{
    return QTime(0, 0, 0).addSecs(seconds).toString(QStringLiteral("mm:ss"));
}
}

ActivationControlWidget::ActivationControlWidget(ProtocolWindow* window, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), mWindow(window)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(1);
    layout->addWidget(new QLabel(tr("Activation Time"), this));

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(tr("Elapsed:"), this), 0, 0);
    // These texts and the half-filled bar are only start values; the first showTimes call replaces
    // them.
    mElapsed = new QLabel(QStringLiteral("00:00"), this);
    grid->addWidget(mElapsed, 0, 1);
    grid->addWidget(new QLabel(tr("Remaining:"), this), 1, 0);
    mRemaining = new QLabel(QStringLiteral("05:00"), this);
    grid->addWidget(mRemaining, 1, 1);
    layout->addLayout(grid);

    layout->addSpacing(5);
    mBar = new QProgressBar(this);
    mBar->setTextVisible(false);
    mBar->setValue(50);
    layout->addWidget(mBar);
    layout->addSpacing(5);

    auto* row = new QHBoxLayout;
    row->addItem(new QSpacerItem(5, 5, QSizePolicy::Expanding, QSizePolicy::Minimum));
    mStopButton = new QPushButton(tr("Stop\nActivation"), this);
    mStopButton->setFixedHeight(40);
    mStopButton->setFixedWidth(100);
    applyButtonStyleSheet(mStopButton, QColor(QStringLiteral("#ffff00")), QColor(QStringLiteral("#ffffdf")));
    row->addWidget(mStopButton);
    row->addItem(new QSpacerItem(5, 5, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addLayout(row);
    layout->addItem(new QSpacerItem(5, 5, QSizePolicy::Minimum, QSizePolicy::Expanding));

    // The click goes to the window, not to this page's stop(). Without a window the button is
    // shown but connected to nothing.
    if (mWindow)
        connect(mStopButton, &QPushButton::clicked, mWindow, &ProtocolWindow::onSkipAndContinue);
}

ActivationControlWidget::~ActivationControlWidget() = default;

// The simulated length wins over the activation mode, so the mode is not even read then.
int ActivationControlWidget::activationLength(const ProtocolSettings& settings, bool simulated)
{
    return simulated ? kSimulatedActivationSeconds : ProtocolSettings::activationSeconds(settings.activationMode());
}

int ActivationControlWidget::activationLength() const
{
    // Needs a window with settings, and so do reset() and updateTimes(), which come through here.
    // A missing imager counts as a real one, so the protocol's own length is used.
    const Imager* imager = mWindow->imager();
    return activationLength(*mWindow->protocolSettings(), imager && imager->isSimulated());
}

void ActivationControlWidget::reset()
{
    showTimes(0, activationLength(), 0.0);
}

void ActivationControlWidget::start()
{
    // A timer still running must go first: startTimer hands out a new id, and the old timer would
    // tick on with no id left to kill it by.
    stop();
    mStarted = OstrelNative::deviceClock().now();
    mTimerId = startTimer(kDisplayIntervalMs);
}

void ActivationControlWidget::stop()
{
    if (mTimerId != -1) {
        killTimer(mTimerId);
        // Clearing the id makes a second stop() do nothing and turns isRunning() false.
        mTimerId = -1;
    }
}

void ActivationControlWidget::showTimes(int elapsedSeconds, int remainingSeconds, double fraction)
{
    mElapsed->setText(minutesAndSeconds(elapsedSeconds));
    mRemaining->setText(minutesAndSeconds(remainingSeconds));
    // The cast drops the remainder, so the bar is full only at 1.0. With a range of 0 to 100, 75
    // of 300 seconds give 0.25 and the value 25.
    mBar->setValue(mBar->minimum() + static_cast<int>((mBar->maximum() - mBar->minimum()) * fraction));
}

void ActivationControlWidget::updateTimes()
{
    const int length = activationLength();
    const int elapsed = static_cast<int>(OstrelNative::deviceClock().elapsedMilliseconds(mStarted) / 1000);
    // Past the end the bar stays full and the remaining time stays 0 while the elapsed time counts
    // on: at 320 of 300 seconds the page shows "05:20" and "00:00". A length of 0 gives a full bar
    // instead of a division by zero.
    const double fraction = length > 0 ? static_cast<double>(std::min(length, elapsed)) / length : 1.0;
    showTimes(elapsed, std::max(length - elapsed, 0), fraction);
}

void ActivationControlWidget::timerEvent(QTimerEvent* event)
{
    // Without a reserved imager no run is shown: the page keeps what it shows.
    if (event->timerId() == mTimerId) {
        if (mWindow && mWindow->imager())
            updateTimes();
    } else {
        QWidget::timerEvent(event);
    }
}
