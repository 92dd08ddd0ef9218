/*
 * Polls the imager in a loop and sleeps on a condition variable between polls. One mutex guards
 * the polls, the claim and the stop request, and the wait releases it, so a claim gets in between
 * two polls.
 */
#include "imagers/TolvarDeviceThread.h"

#include "imagers/TolvarImager.h"

#include <QMutexLocker>

TolvarDeviceThread::TolvarDeviceThread(TolvarImager* imager) : mImager(imager) {}

// The stop flag must be set before the wake; otherwise the thread would wake, find nothing to do
// and sleep again.
TolvarDeviceThread::~TolvarDeviceThread()
{
    requestStop();
    {
        QMutexLocker lock(&mMutex);
        mWakeCondition.wakeAll();
    }
    wait();
}

TolvarImager* TolvarDeviceThread::claimDevice()
{
    QMutexLocker lock(&mMutex);
    mInUse.store(true);
    return mImager;
}

void TolvarDeviceThread::releaseDevice()
{
    QMutexLocker lock(&mMutex);
    mInUse.store(false);
}

void TolvarDeviceThread::requestStop()
{
    QMutexLocker lock(&mMutex);
    mStop.store(true);
}

bool TolvarDeviceThread::isStopRequested() const
{
    QMutexLocker lock(&mMutex);
    return mStop.load();
}

void TolvarDeviceThread::pollOnce()
{
    QMutexLocker lock(&mMutex);
    if (mInUse.load() || !mImager)
        return;
    try {
        // Only whether they answer counts; the door itself is not used here.
        mImager->isDoorOpen();
        mImager->checkCameraConnection();
    } catch (...) {
        mImager = nullptr;
        // Sent with the mutex held, so receivers need a queued connection: a direct slot that
        // claimed the device would lock itself out.
        if (!mLost.exchange(true))
            emit disconnect();
    }
}

void TolvarDeviceThread::run()
{
    while (!mStop.load()) {
        pollOnce();
        if (isStopRequested())
            continue;
        QMutexLocker lock(&mMutex);
        // Checked again under the mutex, so a stop requested since the last check is not slept
        // through.
        if (mStop.load())
            continue;
        mWaiting.store(true);
        mWakeCondition.wait(&mMutex, kPollIntervalMs);
        mWaiting.store(false);
    }
}
