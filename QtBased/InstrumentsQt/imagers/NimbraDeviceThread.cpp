/*
 * Polls the controller about every 100 ms and turns what it finds into signals. The mutex is held
 * through a whole poll, so a claim waits for a running poll and then keeps later ones out. An
 * exception from the controller drops it for good; the loop then goes on turning until stopped,
 * with nothing left to ask.
 */
#include "imagers/NimbraDeviceThread.h"

#include "imagers/NimbraController.h"

#include <QMutexLocker>

#include <chrono>

NimbraDeviceThread::NimbraDeviceThread(NimbraController* device) : mDevice(device) {}

NimbraDeviceThread::~NimbraDeviceThread()
{
    requestStop();
    {
        QMutexLocker lock(&mMutex);
        mWake.wakeAll();
    }
    wait();
}

void NimbraDeviceThread::claimDevice()
{
    QMutexLocker lock(&mMutex);
    mClaimed.store(true);
}

void NimbraDeviceThread::releaseDevice()
{
    QMutexLocker lock(&mMutex);
    mClaimed.store(false);
}

void NimbraDeviceThread::requestStop()
{
    QMutexLocker lock(&mMutex);
    // Set under the mutex so that run() cannot test the flag, miss the stop and then go to sleep
    // after the wake-up was already sent.
    mStop.store(true);
}

void NimbraDeviceThread::dropDevice()
{
    mDevice = nullptr;
    if (!mLost.exchange(true))
        emit disconnect();
}

void NimbraDeviceThread::beginPolling()
{
    QMutexLocker lock(&mMutex);
    mButtonClock = OstrelNative::deviceClock().now();
    mReferencePending = true;
    readReference();
}

void NimbraDeviceThread::readReference()
{
    // The imager may hold the controller when polling starts; the reference
    // status then waits for the first poll after it lets go.
    if (mClaimed.load() || !mDevice)
        return;
    mReferencePending = false;
    try {
        mDevice->clearFault();
        mLastStatus = mDevice->getSenseInfo();
    } catch (...) {
        dropDevice();
    }
}

void NimbraDeviceThread::pollOnce()
{
    QMutexLocker lock(&mMutex);
    if (mClaimed.load() || !mDevice)
        return;
    // The poll that takes a late reference compares nothing; changes are measured from the next
    // poll on.
    if (mReferencePending) {
        readReference();
        return;
    }
    OstrelNative::Clock& clock = OstrelNative::deviceClock();
    try {
        mDevice->clearFault();
        const uint32_t status = mDevice->getSenseInfo();
        if (status & kButtonBit) {
            // The clock also starts in beginPolling, so a press within the first second of polling
            // raises no signal yet.
            if (clock.elapsedMilliseconds(mButtonClock) >= kButtonRepeatMs) {
                emit buttonTriggered(status);
                mButtonClock = clock.now();
            }
        } else if (status != mLastStatus) {
            // A status that does not hold is a bounce of a switch or a tray
            // being pushed in; only a settled one is worth a listener's work.
            clock.sleepFor(std::chrono::milliseconds(kConfirmMs));
            const uint32_t again = mDevice->getSenseInfo();
            // A bounce leaves mLastStatus alone, so the next poll compares with the old settled
            // status again.
            if (again == status) {
                const uint32_t previous = mLastStatus;
                mLastStatus = status;
                emit statusChanged(status, previous);
            }
        }
    } catch (...) {
        dropDevice();
    }
}

void NimbraDeviceThread::run()
{
    beginPolling();
    while (!isStopRequested()) {
        pollOnce();
        if (isStopRequested())
            continue;
        QMutexLocker lock(&mMutex);
        if (!mStop.load())
            mWake.wait(&mMutex, kPollIntervalMs);
    }
}
