// The program's one setting for how many threads the pixel loops use, and the
// row split they share. Rows are cut into contiguous blocks, one per thread,
// by a fixed rule, and every row is computed the same way whatever block
// holds it, so results do not depend on the thread count or on how busy the
// machine is. The calling thread
// takes blocks too, and the blocks go to whichever thread asks first, so a
// helper that a busy machine has not scheduled yet holds nobody up. Helper
// threads sleep when they have nothing to do, after a spin of a few
// microseconds (longer while the machine is quiet, when the cores they hold
// would idle anyway): they take cores only while they compute, whoever uses the
// library and without any setting. Progress and cancellation stay with the
// calling thread.
#pragma once

#include <cstdint>
#include <functional>

namespace OstrelNative {

// Threads the pixel loops may use: the value set by setAnalysisThreadLimit
// when positive, else the environment variable LUMISTO_THREADS when it holds
// a positive whole number, else every core.
int32_t analysisThreadLimit();
// 0 (or less) returns to the environment's or the machine's value.
void setAnalysisThreadLimit(int32_t threads);

// Calls body(first, end) for contiguous blocks of rows that together cover
// 0 .. rowCount - 1 once, on up to analysisThreadLimit() threads, each block
// at least minimumRows long (the whole range on the calling thread when it is
// too short to share): a block a thread, or two while the machine is quiet. Returns when every block is done; an exception thrown
// by a block is thrown again here after the others finish. A call made from
// inside a block, or while another thread's call has the helpers, runs on
// its calling thread alone.
void parallelRows(int32_t rowCount, int32_t minimumRows, const std::function<void(int32_t, int32_t)>& body);

// Whether the machine has its cores to itself. A quiet machine gives every
// helper a core at once, so light passes share smaller images and idle
// threads stay awake a little longer between regions; a busy one gets the
// safe choices (helpers that sleep almost at once, big light-pass blocks),
// where a helper may start, or be put aside, for a few milliseconds.
enum class MachineLoad {
    // From the kernel's count of runnable threads, looked at every few
    // milliseconds at most; busy when it cannot be read.
    Measured,
    Quiet,
    Busy,
};
bool machineIsQuiet();
// Measured (the default) or a fixed answer, for tests that must see one
// row split whatever else the machine is doing.
void setAssumedMachineLoad(MachineLoad load);

// Pixels a block of a light pass (a nanosecond or less a pixel: minimum and
// maximum, look-ups, counts, copies) must hold before another thread is
// asked in. On a busy machine a pass over a camera frame (1.4 million pixels,
// about a millisecond on one core) took up to several times as long shared,
// so it stays on one thread there; on a quiet one it is shared.
constexpr int64_t kBusyLightPassPixelsPerBlock = int64_t{1} << 20;
constexpr int64_t kQuietLightPassPixelsPerBlock = int64_t{1} << 16;
inline int64_t lightPassPixelsPerBlock()
{
    return machineIsQuiet() ? kQuietLightPassPixelsPerBlock : kBusyLightPassPixelsPerBlock;
}

// The fewest rows of width pixels a block of a light pass takes (at least
// minimumRows).
inline int32_t lightPassRows(int32_t width, int32_t minimumRows = 1)
{
    const int64_t pixels = lightPassPixelsPerBlock();
    const int64_t rows = width > 0 ? (pixels + width - 1) / width : 1;
    return static_cast<int32_t>(rows > minimumRows ? rows : minimumRows);
}

} // namespace OstrelNative
