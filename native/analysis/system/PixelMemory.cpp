#include "system/PixelMemory.h"

#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace OstrelNative {

void* allocatePixelMemory(std::size_t bytes)
{
    if (bytes == 0)
        bytes = 1;
    if (bytes < kHugePageBytes) {
        void* memory = std::malloc(bytes);
        if (!memory)
            throw std::bad_alloc();
        return memory;
    }
    // aligned_alloc wants a whole number of alignments.
    if (bytes > static_cast<std::size_t>(-1) - kHugePageBytes)
        throw std::bad_alloc();
    const std::size_t rounded = (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    void* memory = std::aligned_alloc(kHugePageBytes, rounded);
    if (!memory)
        throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Only a request: without transparent huge pages the block stays in small pages.
    madvise(memory, rounded, MADV_HUGEPAGE);
#endif
    return memory;
}

void releasePixelMemory(void* memory) noexcept
{
    std::free(memory);
}

} // namespace OstrelNative
