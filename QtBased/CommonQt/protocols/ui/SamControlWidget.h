// The run control page of a signal accumulation series: elapsed and remaining
// time up to the last image with a progress bar, the yellow button that ends
// the series with the selected image, and a display-transform control for the
// run preview. Its clock is the device clock, which never jumps.
#pragma once

#include "clock/Clock.h"

#include <QWidget>

class ImageTransformWidget;
class ProtocolWindow;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;

class SamControlWidget : public QWidget
{
    Q_OBJECT

public:
    SamControlWidget(ProtocolWindow* window, QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~SamControlWidget() override;

    // The start of a series: times from 0 to the last image time, the button
    // disabled until the first image, the transform control on the preview.
    void reset();
    // Restarts the clock and the 100 ms display.
    void start();
    // Stops the display and unbinds the transform control.
    void stop();
    void setContinueEnabled(bool on);
    // The series is over (or cancelled): the user now picks an image.
    void finishAccumulation();
    void attachImageView();
    void showTimes(int elapsedSeconds, int remainingSeconds, double fraction);
    // One tick of the display.
    void updateTimes();

    bool isTiming() const { return mTimerId != -1; }
    QStackedWidget* pages() const { return mPages; }
    QPushButton* continueButton() const { return mContinue; }
    QLabel* elapsedLabel() const { return mElapsed; }
    QLabel* remainingLabel() const { return mRemaining; }
    QProgressBar* progressBar() const { return mBar; }
    ImageTransformWidget* transformControl() const { return mTransform; }

public slots:
    void onAutoTransform();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    ProtocolWindow* mWindow;
    QStackedWidget* mPages;
    QPushButton* mContinue;
    QLabel* mElapsed;
    QLabel* mRemaining;
    QProgressBar* mBar;
    ImageTransformWidget* mTransform;
    OstrelNative::Clock::TimePoint mStarted{};
    int mTimerId = -1;
};
