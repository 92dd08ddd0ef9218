// Measures how the light of the imager's lamps settles after they are
// switched on: the default imager takes one frame after another at a fixed
// period and the brightest value of each is plotted against the frame number.
#pragma once

#include <QDialog>
#include <QSize>
#include <QVector>

#include <memory>

class Imager;
class ImagerManagerIF;
class NimbraImager;
class Plot;

namespace Ui {
class BulbWarmupDialog;
}

class BulbWarmupDialog : public QDialog
{
    Q_OBJECT

public:
    // A null manager means the program's own.
    explicit BulbWarmupDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags(),
                              ImagerManagerIF* manager = nullptr);
    ~BulbWarmupDialog() override;

    QSize sizeHint() const override { return QSize(600, 400); }
    QSize minimumSizeHint() const override { return QSize(600, 400); }

    void stopAcquisition();
    // One acquisition tick: what the timer runs every period.
    void acquireFrame();

    bool isRunning() const { return mTimerId != 0; }
    int period() const { return mPeriod; }
    Plot* plot() const;

public slots:
    void done(int result) override;

private slots:
    void on_startPushButton_clicked();
    void on_stopPushButton_clicked();
    void on_exportPushButton_clicked();
    void on_closeButton_clicked();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    std::unique_ptr<Ui::BulbWarmupDialog> ui;
    ImagerManagerIF* mManager = nullptr;
    int mTimerId = 0;
    int mExposure = 0;
    int mPeriod = 0;
    int mFrameCount = 0;
    NimbraImager* mTrayImager = nullptr;
    Imager* mHoodImager = nullptr;
    QVector<double> mFrameNumbers;
    QVector<double> mIntensities;
};
