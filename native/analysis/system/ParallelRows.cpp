#include "system/ParallelRows.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace OstrelNative {

namespace {

std::atomic<int32_t> gThreadLimit{0};

int32_t machineThreads()
{
    // Asked once: the answer costs a system call, and small images ask for
    // every row they draw.
    static const int32_t threads = [] {
        int n = 0;
        cpu_set_t set;
        // Honours the process's processor affinity.
        if (sched_getaffinity(0, sizeof(set), &set) == 0)
            n = CPU_COUNT(&set);
        if (n <= 0)
            n = static_cast<int>(std::thread::hardware_concurrency());
        return n > 0 ? n : 1;
    }();
    return threads;
}

int32_t environmentThreads()
{
    const char* text = std::getenv("LUMISTO_THREADS");
    if (!text || !*text)
        return 0;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || value <= 0)
        return 0;
    return value > 1024 ? 1024 : static_cast<int32_t>(value);
}

inline void cpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// How long an idle thread keeps looking for new work before it sleeps, and
// the caller for its helpers' last blocks. Passes that follow each other
// closely then often find their helpers awake, while a thread with nothing to
// do gives its core back to the rest of the machine within this time. On a
// machine loaded with a spinning thread per core, 0 to 20 microseconds gave
// the same times and longer spins slower ones (the quick roller ball on a
// camera frame took 1.5 times as long on every core with 200). On a quiet
// machine a thread woken from sleep starts 0.1 to 0.3 ms later, longer than
// many passes over a camera frame take, while a spinning one holds a core
// nobody else wants: there the spin spans the gaps between the operations of
// one piece of work (with a spin of 1 ms the display of a scan took up to
// 2.7 times as long as with an always-spinning pool, with 5 ms its histogram
// 1.2 times). A long spin
// looks at the machine every half millisecond and ends as soon as the machine
// is busy, so it never holds a core that someone else asks for.
constexpr std::chrono::nanoseconds kBusySpinTime = std::chrono::microseconds(20);
constexpr std::chrono::nanoseconds kQuietSpinTime = std::chrono::milliseconds(20);
// How often a long spin looks whether the machine is still quiet.
constexpr std::chrono::nanoseconds kQuietLookEvery = std::chrono::microseconds(500);

// Blocks a thread on a quiet machine: helpers woken from sleep start at
// different times, and the ones that start first take over the share of the
// ones that start last.
constexpr int32_t kQuietBlocksPerThread = 2;

std::atomic<int32_t> gAssumedLoad{static_cast<int32_t>(MachineLoad::Measured)};
// The last measured answer and when it was taken (steady clock, ns; 0 before
// the first).
std::atomic<bool> gMeasuredQuiet{false};
std::atomic<int64_t> gMeasuredAt{0};
// How long a measured answer stands: the count costs a few microseconds to
// read, a pass over a camera frame takes about a millisecond.
constexpr int64_t kLoadLifetimeNs = 10'000'000;

// The answer of machineIsQuiet() without a new look at the machine.
bool lastKnownQuiet()
{
    switch (static_cast<MachineLoad>(gAssumedLoad.load(std::memory_order_relaxed))) {
    case MachineLoad::Quiet:
        return true;
    case MachineLoad::Busy:
        return false;
    case MachineLoad::Measured:
        break;
    }
    return gMeasuredQuiet.load(std::memory_order_relaxed);
}

// Looks at the machine again (at most every few milliseconds, whoever asks).
bool measureQuiet();

// Spins until done() holds or the spin time is over; says whether it held.
// A long spin on a quiet machine looks at the load again as it goes, and
// stops as soon as the machine is busy.
template <typename Done>
bool spinFor(Done done)
{
    if (done())
        return true;
    bool quiet = lastKnownQuiet();
    const auto start = std::chrono::steady_clock::now();
    auto looked = start;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            cpuRelax();
            if (done())
                return true;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - start >= (quiet ? kQuietSpinTime : kBusySpinTime))
            return false;
        if (quiet && now - looked >= kQuietLookEvery) {
            quiet = measureQuiet();
            looked = now;
        }
    }
}

// Threads ready to run on the whole machine, this one included, from the
// fourth field of /proc/loadavg ("running/total"); -1 when unknown.
int32_t runnableThreads()
{
    static const int fd = ::open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char text[256];
    const ssize_t n = ::pread(fd, text, sizeof(text) - 1, 0);
    if (n <= 0)
        return -1;
    text[n] = '\0';
    const char* p = text;
    for (int field = 0; field < 3; ++field) {
        while (*p && *p != ' ')
            ++p;
        while (*p == ' ')
            ++p;
    }
    char* end = nullptr;
    const long running = std::strtol(p, &end, 10);
    if (end == p || *end != '/' || running < 1)
        return -1;
    return running > 1'000'000 ? 1'000'000 : static_cast<int32_t>(running);
}

// One call of parallelRows: its blocks are handed out in order to whichever
// thread asks next, the calling thread included, so a helper that the system
// has not scheduled yet never holds the caller up while others can work.
struct Job
{
    const std::function<void(int32_t, int32_t)>* body = nullptr;
    int32_t rowCount = 0;
    int32_t blocks = 0;
    std::atomic<int32_t> next{0};
    std::atomic<int32_t> done{0};
    std::mutex lock;
    std::condition_variable finished;
    std::exception_ptr failure;

    void run()
    {
        for (;;) {
            const int32_t b = next.fetch_add(1, std::memory_order_relaxed);
            if (b >= blocks)
                return;
            // Block b is rows rowCount * b / blocks .. rowCount * (b + 1) / blocks - 1.
            const int32_t first = static_cast<int32_t>(static_cast<int64_t>(rowCount) * b / blocks);
            const int32_t end = static_cast<int32_t>(static_cast<int64_t>(rowCount) * (b + 1) / blocks);
            try {
                (*body)(first, end);
            } catch (...) {
                std::lock_guard<std::mutex> guard(lock);
                if (!failure)
                    failure = std::current_exception();
            }
            if (done.fetch_add(1, std::memory_order_acq_rel) + 1 == blocks) {
                std::lock_guard<std::mutex> guard(lock);
                finished.notify_all();
            }
        }
    }

    bool complete() const { return done.load(std::memory_order_acquire) == blocks; }
};

thread_local bool tOnHelperThread = false;

// Sleeping on, and waking sleepers of, a 32-bit word: helpers woken together
// start without queueing for a lock one after another.
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "a futex word is 32 bits");

void futexWait(std::atomic<uint32_t>& word, uint32_t expected)
{
    ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void futexWake(std::atomic<uint32_t>& word, int32_t count)
{
    ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

// The helper threads. They live as long as the program; idle ones sleep on
// the generation word after a short spin.
class Pool
{
public:
    // Runs the job on the calling thread and up to helpers others. Returns
    // false, having run nothing, when the pool is taken by another caller.
    bool run(const std::shared_ptr<Job>& job, int32_t helpers)
    {
        bool expected = false;
        if (!mTaken.compare_exchange_strong(expected, true, std::memory_order_acquire))
            return false;
        helpers = ensureHelpers(helpers);
        setJob(job);
        mGeneration.fetch_add(1, std::memory_order_seq_cst);
        // A helper counts itself asleep before it looks at the generation
        // for the last time, so one of the two sees the other.
        if (mAwake.load(std::memory_order_seq_cst) < static_cast<int32_t>(mThreads.size()))
            futexWake(mGeneration, helpers);
        job->run();
        if (!spinFor([&] { return job->complete(); })) {
            std::unique_lock<std::mutex> wait(job->lock);
            job->finished.wait(wait, [&] { return job->complete(); });
        }
        setJob(nullptr);
        mTaken.store(false, std::memory_order_release);
        return true;
    }

    // Helpers not asleep: working or spinning.
    int32_t awake() const { return mAwake.load(std::memory_order_relaxed); }

private:
    // Starts helpers up to the number asked for; returns how many there are
    // (fewer when the system refuses a thread: the caller then does more).
    int32_t ensureHelpers(int32_t helpers)
    {
        while (static_cast<int32_t>(mThreads.size()) < helpers) {
            mAwake.fetch_add(1, std::memory_order_relaxed);
            try {
                mThreads.emplace_back([this] { serve(); });
            } catch (...) {
                mAwake.fetch_sub(1, std::memory_order_relaxed);
                break;
            }
            mThreads.back().detach();
        }
        return std::min(helpers, static_cast<int32_t>(mThreads.size()));
    }

    // The job slot is held for a pointer copy only: a spin lock, so that
    // helpers arriving together never sleep on it.
    void lockJob()
    {
        for (int spins = 0; mJobLock.test_and_set(std::memory_order_acquire); ++spins) {
            if (spins < 1000)
                cpuRelax();
            else
                sched_yield();
        }
    }

    void setJob(std::shared_ptr<Job> job)
    {
        lockJob();
        mJob.swap(job);
        mJobLock.clear(std::memory_order_release);
        // The job it held is released here, outside the lock.
    }

    std::shared_ptr<Job> currentJob()
    {
        lockJob();
        std::shared_ptr<Job> job = mJob;
        mJobLock.clear(std::memory_order_release);
        return job;
    }

    void serve()
    {
        tOnHelperThread = true;
        uint32_t seen = 0;
        for (;;) {
            if (!spinFor([&] { return mGeneration.load(std::memory_order_acquire) != seen; })) {
                mAwake.fetch_sub(1, std::memory_order_seq_cst);
                while (mGeneration.load(std::memory_order_seq_cst) == seen)
                    futexWait(mGeneration, seen);
                mAwake.fetch_add(1, std::memory_order_relaxed);
            }
            seen = mGeneration.load(std::memory_order_acquire);
            // The job may be newer than seen, or gone: either is safe, as
            // blocks are taken one by one from the job itself.
            if (const std::shared_ptr<Job> job = currentJob())
                job->run();
        }
    }

    std::atomic<bool> mTaken{false};
    std::atomic<int32_t> mAwake{0};
    // Bumped for every job; helpers sleep on it.
    std::atomic<uint32_t> mGeneration{0};
    std::atomic_flag mJobLock = ATOMIC_FLAG_INIT;
    std::shared_ptr<Job> mJob;
    // Only the caller that holds mTaken adds threads.
    std::vector<std::thread> mThreads;
};

Pool& pool()
{
    // Never destroyed: helpers may still be asleep on it while the program exits.
    static Pool* const instance = new Pool;
    return *instance;
}


bool measureQuiet()
{
    if (gAssumedLoad.load(std::memory_order_relaxed) != static_cast<int32_t>(MachineLoad::Measured))
        return lastKnownQuiet();
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    int64_t at = gMeasuredAt.load(std::memory_order_relaxed);
    if ((at != 0 && now - at < kLoadLifetimeNs) || !gMeasuredAt.compare_exchange_strong(at, now, std::memory_order_relaxed))
        return gMeasuredQuiet.load(std::memory_order_relaxed);
    // Runnable threads other than the caller and the helpers that are awake:
    // quiet while they would leave all but about one core in eight free.
    const int32_t runnable = runnableThreads();
    const int32_t others = runnable - 1 - pool().awake();
    const bool quiet = runnable > 0 && others * 8 <= machineThreads();
    gMeasuredQuiet.store(quiet, std::memory_order_relaxed);
    return quiet;
}

} // namespace

int32_t analysisThreadLimit()
{
    const int32_t set = gThreadLimit.load(std::memory_order_relaxed);
    if (set > 0)
        return set;
    const int32_t fromEnvironment = environmentThreads();
    return fromEnvironment > 0 ? fromEnvironment : machineThreads();
}

void setAnalysisThreadLimit(int32_t threads)
{
    gThreadLimit.store(threads > 0 ? threads : 0, std::memory_order_relaxed);
}

bool machineIsQuiet()
{
    if (gAssumedLoad.load(std::memory_order_relaxed) != static_cast<int32_t>(MachineLoad::Measured)
        || tOnHelperThread)
        return lastKnownQuiet();
    return measureQuiet();
}

void setAssumedMachineLoad(MachineLoad load)
{
    gAssumedLoad.store(static_cast<int32_t>(load), std::memory_order_relaxed);
}

void parallelRows(int32_t rowCount, int32_t minimumRows, const std::function<void(int32_t, int32_t)>& body)
{
    if (rowCount <= 0)
        return;
    const int32_t least = minimumRows > 0 ? minimumRows : 1;
    const int32_t threads = rowCount / least < 2 || tOnHelperThread ? 1 : analysisThreadLimit();
    int32_t blocks = threads > 1 && machineIsQuiet() ? threads * kQuietBlocksPerThread : threads;
    if (blocks > rowCount / least)
        blocks = rowCount / least;
    if (blocks > 1) {
        const auto job = std::make_shared<Job>();
        job->body = &body;
        job->rowCount = rowCount;
        job->blocks = blocks;
        // A second caller while the helpers are busy (or a block that asks
        // for rows of its own) works alone rather than waiting for them.
        if (pool().run(job, std::min(blocks, threads) - 1)) {
            if (job->failure)
                std::rethrow_exception(job->failure);
            return;
        }
    }
    body(0, rowCount);
}

} // namespace OstrelNative
