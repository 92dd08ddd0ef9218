// The run panel's page while an image is taken: the imager's current step as a
// text ("Exposing...(0.500 sec)", "Dark Imaging...") over a bar that fills in
// real time over the duration the imager announced for the step. The bar
// stops full when the time is over, even when the step takes longer (camera
// readout, processing). Elapsed time is read from the device clock, which
// never jumps and which tests move by hand.
#pragma once

#include "clock/Clock.h"

#include <QWidget>

class ProtocolWindow;
class QLabel;
class QProgressBar;

class ImagingControlWidget : public QWidget
{
    Q_OBJECT

public:
    ImagingControlWidget(ProtocolWindow* window, QWidget* parent = nullptr,
                         Qt::WindowFlags flags = Qt::WindowFlags());
    ~ImagingControlWidget() override;

    // Back to "Exposing Image:" with an empty bar.
    void reset();
    // A new step of the given length: the bar runs from empty to full over it.
    // A length that is not positive shows the step as complete.
    void startCountdown(float seconds, const QString& message);
    void completeProgress();
    void hideProgress();
    // What the window does with the progress value of a record of the run:
    // -1 hides the display, a positive value counts down over that many
    // seconds, anything else shows the step complete.
    void showProgress(float value, const QString& message);

    // The display timer's work: the bar follows the elapsed time.
    void updateBar();
    bool isCounting() const { return mTimerId != -1; }

    QLabel* messageLabel() const { return mMessage; }
    QProgressBar* progressBar() const { return mBar; }

public slots:
    void timerEvent(QTimerEvent* event) override;

private:
    void killTimer();

    ProtocolWindow* mWindow = nullptr;
    QLabel* mMessage = nullptr;
    QProgressBar* mBar = nullptr;
    OstrelNative::Clock::TimePoint mStarted{};
    int mTimerId = -1;
};
