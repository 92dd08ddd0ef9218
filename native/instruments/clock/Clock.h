// The time source of the instrument code. Waits between polls and time-outs
// read a monotonic clock through this interface, so a wall-clock change never
// cuts a wait short or stretches it, and tests can replace the clock with one
// that moves only when told.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

namespace OstrelNative {

class Clock
{
public:
    using Duration = std::chrono::steady_clock::duration;
    using TimePoint = std::chrono::steady_clock::time_point;

    Clock() = default;
    Clock(const Clock&) = delete;
    Clock& operator=(const Clock&) = delete;
    virtual ~Clock();

    virtual TimePoint now() const = 0;
    // Blocks the calling thread for the given time.
    virtual void sleepFor(Duration duration) = 0;

    // Milliseconds since start, never negative.
    int64_t elapsedMilliseconds(TimePoint start) const;
};

// std::chrono::steady_clock and a real sleep.
class SteadyClock : public Clock
{
public:
    TimePoint now() const override;
    void sleepFor(Duration duration) override;
};

// A clock that stands still until advanced. Sleeping advances it by the time
// slept and returns at once, so waits with a time-out run instantly in tests.
class ManualClock : public Clock
{
public:
    TimePoint now() const override;
    void sleepFor(Duration duration) override;
    void advance(Duration duration);
    // Total time slept through sleepFor.
    Duration slept() const;

private:
    mutable std::mutex mMutex;
    TimePoint mNow{};
    Duration mSlept{};
};

// The clock of the device layer: the steady clock unless another is installed.
Clock& deviceClock();
// Installs a clock for the device layer; null restores the steady clock. The
// caller keeps the clock alive while it is installed.
void installDeviceClock(Clock* clock);

} // namespace OstrelNative
