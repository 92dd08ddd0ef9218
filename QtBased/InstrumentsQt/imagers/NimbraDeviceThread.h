// Watches the controller of a Nimbra or compact tray imager while no run owns
// it: presses of the front button (about once a second while held), changes
// of the sense status that still hold 200 ms later (door, trays), and a
// controller that stops answering. One thread per real imager, owned by it;
// the imager's open claims the controller from the thread, which then sends
// it nothing until the claim is released.
#pragma once

#include "clock/Clock.h"

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <cstdint>

class NimbraController;

class NimbraDeviceThread : public QThread
{
    Q_OBJECT

public:
    // The controller is not owned and must outlive the thread.
    explicit NimbraDeviceThread(NimbraController* device);
    NimbraDeviceThread(const NimbraDeviceThread&) = delete;
    NimbraDeviceThread& operator=(const NimbraDeviceThread&) = delete;
    // Stops the loop, wakes its wait and joins the thread.
    ~NimbraDeviceThread() override;

    // Waits for a poll in progress to end, then keeps the thread off the
    // controller until released.
    void claimDevice();
    void releaseDevice();
    bool isDeviceClaimed() const { return mClaimed.load(); }
    void requestStop();
    bool isStopRequested() const { return mStop.load(); }
    // The controller was lost; the thread polls no more.
    bool hasLostDevice() const { return mLost.load(); }

    // The steps of the loop, also driven one by one by tests: the start
    // (faults cleared, reference status read, button clock started) and one
    // poll.
    void beginPolling();
    void pollOnce();

    static constexpr uint16_t kButtonBit = 0x40;
    static constexpr int kButtonRepeatMs = 1000;
    static constexpr int kConfirmMs = 200;
    static constexpr unsigned long kPollIntervalMs = 100;

signals:
    void buttonTriggered(unsigned long status);
    void statusChanged(unsigned long newStatus, unsigned long previousStatus);
    void disconnect();

protected:
    void run() override;

private:
    // Forgets the controller for good and says so once; the mutex is held.
    void dropDevice();
    // Clears faults and reads the status later changes are measured from;
    // the mutex is held.
    void readReference();

    NimbraController* mDevice;
    QMutex mMutex;
    QWaitCondition mWake;
    std::atomic<bool> mStop{false};
    std::atomic<bool> mClaimed{false};
    std::atomic<bool> mLost{false};
    uint32_t mLastStatus = 0;
    bool mReferencePending = false;
    OstrelNative::Clock::TimePoint mButtonClock{};
};
