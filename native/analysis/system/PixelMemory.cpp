#include "system/PixelMemory.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define LUMISTO_POISON(memory, bytes) ASAN_POISON_MEMORY_REGION(memory, bytes)
#define LUMISTO_UNPOISON(memory, bytes) ASAN_UNPOISON_MEMORY_REGION(memory, bytes)
#else
#define LUMISTO_POISON(memory, bytes) ((void)(memory), (void)(bytes))
#define LUMISTO_UNPOISON(memory, bytes) ((void)(memory), (void)(bytes))
#endif

namespace OstrelNative {

namespace {

// Large blocks in use (address -> rounded size) and released blocks kept for
// the next request of the same rounded size, newest last. Without the cache a
// block of 2 MiB or more is a fresh mapping every time, and a mid-size image
// (a camera frame of a few MiB) would pay its page faults on every filter.
struct LargeBlocks
{
    struct Block
    {
        void* memory;
        std::size_t bytes;
    };
    std::mutex mutex;
    std::unordered_map<void*, std::size_t> live;
    std::vector<Block> released;
    std::size_t releasedBytes = 0;
};

// Never destroyed: pixel memory may be released by other objects' destructors
// at exit.
LargeBlocks& largeBlocks()
{
    static LargeBlocks* blocks = new LargeBlocks;
    return *blocks;
}

std::size_t roundedSize(std::size_t bytes)
{
    // aligned_alloc wants a whole number of alignments.
    if (bytes > static_cast<std::size_t>(-1) - kHugePageBytes)
        throw std::bad_alloc();
    return (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
}

} // namespace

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
    const std::size_t rounded = roundedSize(bytes);
    LargeBlocks& blocks = largeBlocks();
    {
        std::lock_guard<std::mutex> lock(blocks.mutex);
        for (std::size_t i = blocks.released.size(); i-- > 0;) {
            if (blocks.released[i].bytes != rounded)
                continue;
            void* memory = blocks.released[i].memory;
            blocks.released.erase(blocks.released.begin() + static_cast<std::ptrdiff_t>(i));
            blocks.releasedBytes -= rounded;
            blocks.live.emplace(memory, rounded);
            LUMISTO_UNPOISON(memory, rounded);
            return memory;
        }
    }
    void* memory = std::aligned_alloc(kHugePageBytes, rounded);
    if (!memory)
        throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Only a request: without transparent huge pages the block stays in small pages.
    madvise(memory, rounded, MADV_HUGEPAGE);
#endif
    try {
        std::lock_guard<std::mutex> lock(blocks.mutex);
        blocks.live.emplace(memory, rounded);
    } catch (...) {
        std::free(memory);
        throw std::bad_alloc();
    }
    return memory;
}

void releasePixelMemory(void* memory) noexcept
{
    if (!memory)
        return;
    LargeBlocks& blocks = largeBlocks();
    std::vector<void*> freed;
    {
        std::lock_guard<std::mutex> lock(blocks.mutex);
        const auto found = blocks.live.find(memory);
        if (found == blocks.live.end()) {
            // A small block.
            std::free(memory);
            return;
        }
        const std::size_t bytes = found->second;
        blocks.live.erase(found);
        if (bytes > kKeptPixelMemoryBytes) {
            std::free(memory);
            return;
        }
        // Oldest blocks go first to make room.
        std::size_t drop = 0;
        while (blocks.releasedBytes + bytes > kKeptPixelMemoryBytes) {
            blocks.releasedBytes -= blocks.released[drop].bytes;
            freed.push_back(blocks.released[drop].memory);
            ++drop;
        }
        blocks.released.erase(blocks.released.begin(), blocks.released.begin() + static_cast<std::ptrdiff_t>(drop));
        try {
            blocks.released.push_back(LargeBlocks::Block{memory, bytes});
            blocks.releasedBytes += bytes;
            // Reading a kept block is a use after release; the sanitizer build says so.
            LUMISTO_POISON(memory, bytes);
        } catch (...) {
            freed.push_back(memory);
        }
    }
    for (void* block : freed)
        std::free(block);
}

void releaseKeptPixelMemory() noexcept
{
    LargeBlocks& blocks = largeBlocks();
    std::vector<LargeBlocks::Block> kept;
    {
        std::lock_guard<std::mutex> lock(blocks.mutex);
        kept.swap(blocks.released);
        blocks.releasedBytes = 0;
    }
    for (const LargeBlocks::Block& block : kept) {
        LUMISTO_UNPOISON(block.memory, block.bytes);
        std::free(block.memory);
    }
}

} // namespace OstrelNative
