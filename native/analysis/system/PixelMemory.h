// Memory for large pixel arrays. A fresh 4096 x 4096 image would otherwise
// cost more in first-touch page faults than most filters spend computing it:
// blocks of 2 MiB or more start on a 2 MiB boundary and ask the kernel for
// huge pages. Smaller blocks are plain heap memory.
#pragma once

#include <cstddef>
#include <new>

namespace OstrelNative {

// Blocks of at least this many bytes are aligned to it and use huge pages.
constexpr std::size_t kHugePageBytes = std::size_t(2) << 20;

// Uncleared memory for bytes (at least one byte); throws std::bad_alloc.
// Release it with releasePixelMemory only.
void* allocatePixelMemory(std::size_t bytes);
// Null is allowed.
void releasePixelMemory(void* memory) noexcept;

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

} // namespace OstrelNative
