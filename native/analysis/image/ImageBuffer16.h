// Bare work buffers of the disk filters and the morphology routines: a 16-bit
// pixel buffer with a row stride, and an integer table. Both own their arrays.
// Pixel arrays come from allocatePixelMemory (huge pages when large).
// A routine that fills a buffer handed to it replaces the buffer's pixels and
// all of its fields; an empty buffer has no pixels and zero sizes.
#pragma once

#include <cstdint>

namespace OstrelNative {

struct ImageBuffer16
{
    int32_t rows = 0;
    int32_t cols = 0;
    int32_t stride = 0;     // pixels from one row to the next
    uint16_t* data = nullptr;

    ImageBuffer16() = default;
    // Uncleared pixels, stride = cols.
    ImageBuffer16(int32_t rowCount, int32_t colCount);
    ~ImageBuffer16();
    ImageBuffer16(const ImageBuffer16&) = delete;
    ImageBuffer16& operator=(const ImageBuffer16&) = delete;
    ImageBuffer16(ImageBuffer16&& other) noexcept;
    ImageBuffer16& operator=(ImageBuffer16&& other) noexcept;

    // Frees the old pixels and allocates rows x stride uncleared ones. Negative
    // sizes, a stride below cols or a size past memory throw std::bad_alloc.
    void allocate(int32_t rowCount, int32_t colCount, int32_t rowStride);
    void clear();
    bool isEmpty() const { return data == nullptr || rows <= 0 || cols <= 0; }
    uint16_t* row(int32_t y) const { return data + static_cast<int64_t>(y) * stride; }
    void swap(ImageBuffer16& other) noexcept;
};

struct IntBuffer
{
    int32_t count = 0;
    int32_t* data = nullptr;

    IntBuffer() = default;
    // Zero-filled; a negative count throws std::bad_alloc.
    explicit IntBuffer(int32_t n);
    ~IntBuffer();
    IntBuffer(const IntBuffer&) = delete;
    IntBuffer& operator=(const IntBuffer&) = delete;
    IntBuffer(IntBuffer&& other) noexcept;
    IntBuffer& operator=(IntBuffer&& other) noexcept;
};

// The disk of radius r is the offsets (dx, dy) with dx * dx + dy * dy <=
// r * (r + 1). Entry d + r of the table is the half-width of row offset d
// (-r..r); by symmetry it is also the half-height of column offset d.
IntBuffer diskHalfWidths(int32_t radius);
// Pixels of the disk of the given half-width table.
int64_t diskPixelCount(const IntBuffer& halfWidths);

// Result = source grown by n pixels on every side (stride = cols + 2n), the
// new pixels repeating the nearest edge pixel. n = 0 copies. An empty source
// or a negative n gives an empty result. Source and result may be the same.
void extendImageBorder(const ImageBuffer16& source, ImageBuffer16& result, int32_t n);

} // namespace OstrelNative
