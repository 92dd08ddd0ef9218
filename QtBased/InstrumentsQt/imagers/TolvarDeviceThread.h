// Watches a real hood imager while nobody uses it: every 100 ms it asks the
// controller for the door and the camera for its connection, only to learn
// whether they still answer. The first failure clears its imager for good and
// says so once through disconnect(). Reserving the imager claims it under the
// same mutex every poll holds, so a reservation never overlaps a poll.
#pragma once

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

class TolvarImager;

class TolvarDeviceThread : public QThread
{
    Q_OBJECT

public:
    // The imager is not owned and must outlive the thread.
    explicit TolvarDeviceThread(TolvarImager* imager);
    TolvarDeviceThread(const TolvarDeviceThread&) = delete;
    TolvarDeviceThread& operator=(const TolvarDeviceThread&) = delete;
    // Stops the loop, wakes its wait and joins the thread.
    ~TolvarDeviceThread() override;

    // Waits for a poll in progress, then keeps the thread off the hardware.
    TolvarImager* claimDevice();
    void releaseDevice();
    bool isDeviceClaimed() const { return mInUse.load(); }
    void requestStop();
    bool isStopRequested() const;
    // The hardware was lost; the thread polls no more.
    bool hasLostDevice() const { return mLost.load(); }

    // One poll, also driven by tests.
    void pollOnce();

    static constexpr unsigned long kPollIntervalMs = 100;

signals:
    void disconnect();

protected:
    void run() override;

private:
    // Written by the thread only, under the mutex.
    TolvarImager* mImager;
    mutable QMutex mMutex;
    QWaitCondition mWakeCondition;
    std::atomic<bool> mStop{false};
    std::atomic<bool> mWaiting{false};
    std::atomic<bool> mInUse{false};
    std::atomic<bool> mLost{false};
};
