/*
 * Shows an imaging step as a text and a bar whose range is the step's length in milliseconds.
 * startCountdown notes the start time and starts a 100 ms timer; each tick calls updateBar, which
 * takes the elapsed time from the clock instead of counting ticks, so late ticks do not slow the
 * bar. Ending or hiding the step stops the timer.
 */
#include "protocols/ui/ImagingControlWidget.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr int kDisplayIntervalMs = 100;
}

ImagingControlWidget::ImagingControlWidget(ProtocolWindow* window, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), mWindow(window)
{
    auto* layout = new QVBoxLayout(this);
    layout->addItem(new QSpacerItem(1, 1, QSizePolicy::Minimum, QSizePolicy::Expanding));
    mMessage = new QLabel(tr("Exposing Image:"), this);
    // The run column is narrow: a long step text ("Auto Exposing...(12.5
    // sec)") goes on a second line instead of being cut off.
    mMessage->setWordWrap(true);
    layout->addWidget(mMessage);
    mBar = new QProgressBar(this);
    layout->addWidget(mBar);
    layout->addItem(new QSpacerItem(1, 1, QSizePolicy::Minimum, QSizePolicy::Expanding));
}

ImagingControlWidget::~ImagingControlWidget() = default;

// Hides QObject::killTimer, which is why the call inside is qualified. An id of -1 means no timer,
// so repeated calls do nothing.
void ImagingControlWidget::killTimer()
{
    if (mTimerId != -1) {
        QObject::killTimer(mTimerId);
        mTimerId = -1;
    }
}

void ImagingControlWidget::reset()
{
    mBar->setValue(0);
    mMessage->setText(tr("Exposing Image:"));
}

// The length test is written as "not greater than zero" so that a NaN also shows the step as
// complete.
void ImagingControlWidget::startCountdown(float seconds, const QString& message)
{
    // A negative length would make an empty range that never fills; the
    // step is shown complete instead.
    if (!(seconds > 0.0f)) {
        mMessage->setText(message);
        mMessage->show();
        mBar->show();
        completeProgress();
        return;
    }
    // The old timer has to go before its id is overwritten, or it would keep ticking with nobody
    // able to stop it.
    killTimer();
    // 12.5 seconds make a range of 12500, so after 5000 ms the bar stands at 40 percent.
    mBar->setRange(0, static_cast<int>(seconds * 1000.0f));
    mBar->setValue(0);
    mMessage->setText(message);
    mStarted = OstrelNative::deviceClock().now();
    mTimerId = startTimer(kDisplayIntervalMs);
    mBar->show();
    mMessage->show();
}

void ImagingControlWidget::completeProgress()
{
    killTimer();
    mBar->setValue(mBar->maximum());
}

void ImagingControlWidget::hideProgress()
{
    killTimer();
    mBar->hide();
    mMessage->hide();
}

void ImagingControlWidget::showProgress(float value, const QString& message)
{
    // -1 is matched exactly; 0 or -0.5 falls through to the last branch, which fills the bar and
    // leaves the message as it was.
    if (value == -1.0f)
        hideProgress();
    else if (value > 0.0f)
        startCountdown(value, message);
    else
        completeProgress();
}

void ImagingControlWidget::updateBar()
{
    const int64_t elapsed = OstrelNative::deviceClock().elapsedMilliseconds(mStarted);
    // The limit is applied in 64 bits before narrowing to int. Past the end the bar stays full
    // while the timer runs on until the step is completed, hidden or replaced.
    mBar->setValue(static_cast<int>(std::min<int64_t>(elapsed, mBar->maximum())));
}

void ImagingControlWidget::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == mTimerId)
        updateBar();
    else
        QWidget::timerEvent(event);
}
