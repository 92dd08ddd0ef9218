/*
 * Supplies steady and manual time behind one interface, with deviceClock choosing between the
 * installed clock and a shared steady one.
 */
#include "clock/Clock.h"

#include <atomic>
#include <thread>

namespace OstrelNative {

Clock::~Clock() = default;

int64_t Clock::elapsedMilliseconds(TimePoint start) const
{
    // The cast drops fractions, so 1.9 ms counts as 1.
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now() - start).count();
    return elapsed < 0 ? 0 : elapsed;
}

Clock::TimePoint SteadyClock::now() const { return std::chrono::steady_clock::now(); }

void SteadyClock::sleepFor(Duration duration) { std::this_thread::sleep_for(duration); }

Clock::TimePoint ManualClock::now() const
{
    std::lock_guard<std::mutex> guard(mMutex);
    return mNow;
}

void ManualClock::sleepFor(Duration duration)
{
    // Both totals change under one lock, so another thread never sees the time moved by half a
    // sleep.
    std::lock_guard<std::mutex> guard(mMutex);
    mNow += duration;
    mSlept += duration;
}

void ManualClock::advance(Duration duration)
{
    std::lock_guard<std::mutex> guard(mMutex);
    mNow += duration;
}

Clock::Duration ManualClock::slept() const
{
    std::lock_guard<std::mutex> guard(mMutex);
    return mSlept;
}

namespace {
SteadyClock& steadyClock()
{
    static SteadyClock clock;
    return clock;
}
std::atomic<Clock*> gInstalledClock{nullptr};
} // namespace

Clock& deviceClock()
{
    // Loaded once into a local, so the pointer tested is the one used even if another thread
    // installs a clock meanwhile.
    Clock* installed = gInstalledClock.load();
    return installed ? *installed : steadyClock();
}

void installDeviceClock(Clock* clock) { gInstalledClock.store(clock); }

} // namespace OstrelNative
