#include "system/ParallelRows.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <limits>
#include <thread>

#ifdef _OPENMP
#include <omp.h>
#endif

namespace OstrelNative {

namespace {

std::atomic<int32_t> gThreadLimit{0};

int32_t machineThreads()
{
    // Asked once: the answer costs a system call, and small images ask for
    // every row they draw.
    static const int32_t threads = [] {
#ifdef _OPENMP
        // Honours the process's processor affinity.
        const int n = omp_get_num_procs();
#else
        const int n = static_cast<int>(std::thread::hardware_concurrency());
#endif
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

void parallelRows(int32_t rowCount, int32_t minimumRows, const std::function<void(int32_t, int32_t)>& body)
{
    if (rowCount <= 0)
        return;
    const int32_t least = minimumRows > 0 ? minimumRows : 1;
    if (rowCount / least < 2) {
        body(0, rowCount);
        return;
    }
    int32_t blocks = analysisThreadLimit();
    if (blocks > rowCount / least)
        blocks = rowCount / least;
#ifdef _OPENMP
    if (blocks > 1) {
        std::exception_ptr failure;
        // Block b is rows rowCount * b / blocks .. rowCount * (b + 1) / blocks - 1,
        // handed out statically, one block per thread.
#pragma omp parallel for schedule(static, 1) num_threads(blocks)
        for (int32_t b = 0; b < blocks; ++b) {
            const int32_t first = static_cast<int32_t>(static_cast<int64_t>(rowCount) * b / blocks);
            const int32_t end = static_cast<int32_t>(static_cast<int64_t>(rowCount) * (b + 1) / blocks);
            try {
                body(first, end);
            } catch (...) {
#pragma omp critical(lumisto_parallel_rows_failure)
                {
                    if (!failure)
                        failure = std::current_exception();
                }
            }
        }
        if (failure)
            std::rethrow_exception(failure);
        return;
    }
#endif
    body(0, rowCount);
}

} // namespace OstrelNative
