// The run panel's page while the gel is activated: how long the activation
// has run, how long it still runs, a bar over the activation time and a button
// that ends the activation early and lets the run go on. Elapsed time is read
// from the device clock, which never jumps and which tests move by hand.
#pragma once

#include "clock/Clock.h"

#include <QWidget>

class ProtocolSettings;
class ProtocolWindow;
class QLabel;
class QProgressBar;
class QPushButton;

class ActivationControlWidget : public QWidget
{
    Q_OBJECT

public:
    // A simulated imager activates for this long whatever the protocol says.
    static constexpr int kSimulatedActivationSeconds = 20;

    ActivationControlWidget(ProtocolWindow* window, QWidget* parent = nullptr,
                            Qt::WindowFlags flags = Qt::WindowFlags());
    ~ActivationControlWidget() override;

    // The length shown for a protocol, in seconds.
    static int activationLength(const ProtocolSettings& settings, bool simulated);

    // Elapsed 0, remaining the whole activation, an empty bar.
    void reset();
    // Restarts the clock and the display.
    void start();
    void stop();
    // Both times as "mm:ss" and the bar at the fraction (0 to 1).
    void showTimes(int elapsedSeconds, int remainingSeconds, double fraction);
    // The display timer's work.
    void updateTimes();
    bool isRunning() const { return mTimerId != -1; }

    QPushButton* stopButton() const { return mStopButton; }
    QLabel* elapsedLabel() const { return mElapsed; }
    QLabel* remainingLabel() const { return mRemaining; }
    QProgressBar* progressBar() const { return mBar; }

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    int activationLength() const;

    ProtocolWindow* mWindow = nullptr;
    QPushButton* mStopButton = nullptr;
    QLabel* mElapsed = nullptr;
    QLabel* mRemaining = nullptr;
    QProgressBar* mBar = nullptr;
    OstrelNative::Clock::TimePoint mStarted{};
    int mTimerId = -1;
};
