// Memory for large pixel arrays. A fresh 4096 x 4096 image would otherwise
// cost more in first-touch page faults than most filters spend computing it:
// blocks of 2 MiB or more start on a 2 MiB boundary and ask the kernel for
// huge pages. Smaller blocks are plain heap memory. Released large blocks are
// kept (up to kKeptPixelMemoryBytes) for the next request of the same rounded
// size, whose pages are then already mapped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace OstrelNative {

// Blocks of at least this many bytes are aligned to it and use huge pages.
constexpr std::size_t kHugePageBytes = std::size_t(2) << 20;

// Released large blocks kept for reuse, at most this many bytes in all.
constexpr std::size_t kKeptPixelMemoryBytes = std::size_t(96) << 20;

// Uncleared memory for bytes (at least one byte); throws std::bad_alloc.
// Release it with releasePixelMemory only.
void* allocatePixelMemory(std::size_t bytes);
// Null is allowed.
void releasePixelMemory(void* memory) noexcept;
// Gives the kept blocks back to the system.
void releaseKeptPixelMemory() noexcept;

// Typed form for arrays of count elements.
template <class T>
T* allocatePixels(std::size_t count)
{
    if (count > static_cast<std::size_t>(-1) / sizeof(T))
        throw std::bad_alloc();
    return static_cast<T*>(allocatePixelMemory(count * sizeof(T)));
}

struct PixelMemoryDeleter
{
    void operator()(void* memory) const noexcept { releasePixelMemory(memory); }
};

// Owner of 16-bit pixels from allocatePixels.
using PixelBlock16 = std::unique_ptr<uint16_t, PixelMemoryDeleter>;

} // namespace OstrelNative
