/*
 * Manages the memory of the work buffers and builds two things on them: the half-width table of a
 * disk and an image with a replicated border. Pixel arrays are taken in allocate and given back in
 * clear or the destructor, while moves hand the pointer over and leave the source empty. Sizes are
 * checked in 64-bit arithmetic before they are narrowed, and a size that does not fit ends in
 * std::bad_alloc.
 */
#include "image/ImageBuffer16.h"

#include "system/PixelMemory.h"

#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace OstrelNative {

namespace {
// Largest pixel count a buffer may hold: its byte size must fit in size_t and
// in a signed 64-bit offset.
constexpr int64_t kMaxBufferPixels = std::numeric_limits<int64_t>::max() / 4;
} // namespace

ImageBuffer16::ImageBuffer16(int32_t rowCount, int32_t colCount)
{
    allocate(rowCount, colCount, colCount);
}

ImageBuffer16::~ImageBuffer16()
{
    releasePixelMemory(data);
}

ImageBuffer16::ImageBuffer16(ImageBuffer16&& other) noexcept
{
    // The members still hold their empty defaults here, so the swap leaves other empty.
    swap(other);
}

ImageBuffer16& ImageBuffer16::operator=(ImageBuffer16&& other) noexcept
{
    // Without this test a self-move would free the very pixels it is meant to keep.
    if (this != &other) {
        clear();
        swap(other);
    }
    return *this;
}

void ImageBuffer16::allocate(int32_t rowCount, int32_t colCount, int32_t rowStride)
{
    // The old pixels go before the sizes are checked, so a throw leaves the buffer empty rather
    // than unchanged.
    clear();
    if (rowCount < 0 || colCount < 0 || rowStride < colCount)
        throw std::bad_alloc();
    const int64_t count = static_cast<int64_t>(rowCount) * rowStride;
    if (count > kMaxBufferPixels)
        throw std::bad_alloc();
    // A zero-sized image still gets one pixel, so data is not null; isEmpty recognises it by its
    // sizes. The fields are set only after the allocation has succeeded.
    data = allocatePixels<uint16_t>(static_cast<std::size_t>(count > 0 ? count : 1));
    rows = rowCount;
    cols = colCount;
    stride = rowStride;
}

void ImageBuffer16::clear()
{
    releasePixelMemory(data);
    data = nullptr;
    rows = cols = stride = 0;
}

void ImageBuffer16::swap(ImageBuffer16& other) noexcept
{
    std::swap(rows, other.rows);
    std::swap(cols, other.cols);
    std::swap(stride, other.stride);
    std::swap(data, other.data);
}

IntBuffer::IntBuffer(int32_t n)
{
    if (n < 0)
        throw std::bad_alloc();
    data = new int32_t[static_cast<std::size_t>(n > 0 ? n : 1)]();
    count = n;
}

IntBuffer::~IntBuffer()
{
    delete[] data;
}

IntBuffer::IntBuffer(IntBuffer&& other) noexcept : count(other.count), data(other.data)
{
    other.count = 0;
    other.data = nullptr;
}

IntBuffer& IntBuffer::operator=(IntBuffer&& other) noexcept
{
    if (this != &other) {
        delete[] data;
        count = other.count;
        data = other.data;
        other.count = 0;
        other.data = nullptr;
    }
    return *this;
}

IntBuffer diskHalfWidths(int32_t radius)
{
    // The bound keeps 2 * radius + 1 within 32 bits.
    if (radius < 0 || radius > (std::numeric_limits<int32_t>::max() - 1) / 2)
        throw std::bad_alloc();
    IntBuffer table(2 * radius + 1);
    const int64_t limit = static_cast<int64_t>(radius) * (radius + 1);
    int64_t width = radius;
    // Walking from the middle row outwards the half-width only shrinks.
    for (int32_t d = 0; d <= radius; ++d) {
        const int64_t dd = static_cast<int64_t>(d) * d;
        // For radius 2 the limit is 6: rows 0 and 1 keep width 2 (4 + 1 = 5), row 2 drops to 1 (4
        // + 4 = 8 is too large), giving the table 1, 2, 2, 2, 1. Width cannot fall below 0, as d *
        // d never exceeds the limit.
        while (width * width + dd > limit)
            --width;
        table.data[radius + d] = static_cast<int32_t>(width);
        table.data[radius - d] = static_cast<int32_t>(width);
    }
    return table;
}

// Each row covers its half-width on both sides plus the centre pixel; the radius 2 table gives 3 +
// 5 + 5 + 5 + 3 = 21.
int64_t diskPixelCount(const IntBuffer& halfWidths)
{
    int64_t count = 0;
    for (int32_t i = 0; i < halfWidths.count; ++i)
        count += 2 * static_cast<int64_t>(halfWidths.data[i]) + 1;
    return count;
}

void extendImageBorder(const ImageBuffer16& source, ImageBuffer16& result, int32_t n)
{
    if (source.isEmpty() || n < 0) {
        result.clear();
        return;
    }
    const int64_t rows = static_cast<int64_t>(source.rows) + 2 * static_cast<int64_t>(n);
    const int64_t cols = static_cast<int64_t>(source.cols) + 2 * static_cast<int64_t>(n);
    if (rows > std::numeric_limits<int32_t>::max() || cols > std::numeric_limits<int32_t>::max())
        throw std::bad_alloc();
    // Built aside so that source and result may be one buffer.
    ImageBuffer16 grown(static_cast<int32_t>(rows), static_cast<int32_t>(cols));
    // Only cols pixels are copied per row, so padding from a wider source stride is left behind.
    const std::size_t rowBytes = sizeof(uint16_t) * static_cast<std::size_t>(source.cols);
    for (int32_t y = 0; y < source.rows; ++y) {
        const uint16_t* in = source.row(y);
        uint16_t* out = grown.row(y + n);
        const uint16_t first = in[0];
        const uint16_t last = in[source.cols - 1];
        for (int32_t i = 0; i < n; ++i)
            out[i] = first;
        std::memcpy(out + n, in, rowBytes);
        uint16_t* right = out + n + source.cols;
        for (int32_t i = 0; i < n; ++i)
            right[i] = last;
    }
    // The rows above and below are copied after the side margins are filled, so the corners take
    // the image's corner pixels. With n = 2 and 3 source rows, rows 0 and 1 repeat row 2, and rows
    // 5 and 6 repeat row 4.
    const std::size_t grownRowBytes = sizeof(uint16_t) * static_cast<std::size_t>(cols);
    for (int32_t y = 0; y < n; ++y) {
        std::memcpy(grown.row(y), grown.row(n), grownRowBytes);
        std::memcpy(grown.row(n + source.rows + y), grown.row(n + source.rows - 1), grownRowBytes);
    }
    // The previous pixels of result are freed when grown goes out of scope.
    result.swap(grown);
}

} // namespace OstrelNative
