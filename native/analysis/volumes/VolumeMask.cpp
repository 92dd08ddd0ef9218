#include "volumes/VolumeMask.h"

#include "system/Exception.h"
#include "volumes/Lasso.h"
#include "volumes/Volume.h"

#include <array>
#include <limits>
#include <new>
#include <utility>

namespace OstrelNative {

namespace {

const wchar_t* const kNoMemory = L"Insufficient memory.";
const wchar_t* const kOutsideBounds = L"Invalid outline: the steps leave its bounds.";

// Refuses bounds of more than kMaxPixels before any outline or bits are made:
// such a mask is one the program does not set memory aside for.
void checkSize(int64_t columns, int64_t rows)
{
    if (columns > 0 && rows > 0 && columns > VolumeMask::kMaxPixels / rows)
        throw Exception(kNoMemory);
}

void checkSize(const PixelRect& bounds)
{
    checkSize(int64_t(bounds.right) - bounds.left + 1, int64_t(bounds.bottom) - bounds.top + 1);
}

} // namespace

VolumeMask::VolumeMask(const Volume& volume)
{
    switch (volume.shape()) {
    case Volume::ShapeRound: {
        const int32_t radius = volume.radius();
        if (radius < 0) {
            makeEmpty();
            break;
        }
        // Past 16 bits the mask would need more bits than it can count.
        if (radius > std::numeric_limits<uint16_t>::max())
            throw Exception(kNoMemory);
        checkSize(2 * int64_t(radius) + 1, 2 * int64_t(radius) + 1);
        Lasso outline;
        rasterizeCircle(outline, volume.position(), uint16_t(radius));
        fromLasso(outline);
        break;
    }
    case Volume::ShapeFreehand:
        fromLasso(volume.lasso());
        break;
    case Volume::ShapeRectangle:
        if (volume.angle() == 0.0) {
            mPlain = true;
            mBounds = volume.boundingRect();
        } else {
            // The outline is built step by step along the sides: check the
            // size first.
            checkSize(volume.boundingRect());
            std::array<IntPoint, 4> corners;
            volume.corners(corners);
            Lasso outline;
            outline.fromPolygon(corners);
            fromLasso(outline);
        }
        break;
    default:
        makeEmpty();
        break;
    }
}

VolumeMask::VolumeMask(const Lasso& lasso)
{
    fromLasso(lasso);
}

VolumeMask::~VolumeMask() = default;

void VolumeMask::makeEmpty()
{
    mPlain = false;
    mBounds = PixelRect{0, -1, -1, 0};
    mBits.reset();
    mBitCount = 0;
    mByteCount = 0;
    mRowLength = 0;
}

void VolumeMask::fromLasso(const Lasso& lasso)
{
    const PixelRect bounds = lasso.bounds();
    const int64_t rowLength = int64_t(bounds.right) - bounds.left + 2;
    const int64_t rows = int64_t(bounds.bottom) - bounds.top + 1;
    if (rowLength < 2 || rows < 1)
        throw Exception(kOutsideBounds);
    checkSize(rowLength - 1, rows);
    const int64_t bitCount = rows * rowLength;
    if (bitCount > std::numeric_limits<int32_t>::max())
        throw Exception(kNoMemory);
    const int64_t byteCount = (bitCount + 7) / 8;
    std::unique_ptr<uint8_t[]> bits(new (std::nothrow) uint8_t[size_t(byteCount)]());
    if (!bits)
        throw Exception(kNoMemory);
    uint8_t* const b = bits.get();

    // Every vertical edge of the outline toggles the mark of the pixel to its
    // right in the row it spans; horizontal edges mark nothing. Toggling, not
    // setting, lets an edge that the outline runs out and back along (a spike,
    // or the two long sides of a rectangle one pixel thin) cancel itself, so
    // every row holds an even number of marks and the fill below closes each
    // run it opens within its row.
    const std::vector<uint8_t>& steps = lasso.steps();
    if (!steps.empty()) {
        int64_t col = int64_t(lasso.origin().x) - bounds.left;
        int64_t row = int64_t(lasso.origin().y) - bounds.top;
        auto toggle = [&](int64_t c, int64_t r) {
            if (c < 0 || c >= rowLength || r < 0 || r >= rows)
                throw Exception(kOutsideBounds);
            const int64_t i = c + r * rowLength;
            b[i >> 3] ^= uint8_t(1u << (i & 7));
        };
        for (uint8_t step : steps) {
            switch (step & 3) {
            case Lasso::StepRight:
                ++col;
                break;
            case Lasso::StepLeft:
                --col;
                break;
            case Lasso::StepDown:
                toggle(col, row);
                ++row;
                break;
            case Lasso::StepUp:
                --row;
                toggle(col, row);
                break;
            }
        }

        // Parity fill: a marked pixel opens a run, the next one closes it and
        // stays outside.
        bool inside = false;
        for (int64_t i = 0; i < bitCount; ++i) {
            uint8_t& byte = b[i >> 3];
            const uint8_t bit = uint8_t(1u << (i & 7));
            if (byte & bit) {
                if (inside)
                    byte &= uint8_t(~bit);
                inside = !inside;
            } else if (inside) {
                byte |= bit;
            }
        }
    }

    mPlain = false;
    mBounds = bounds;
    mBits = std::move(bits);
    mBitCount = int32_t(bitCount);
    mByteCount = int32_t(byteCount);
    mRowLength = int32_t(rowLength);
}

bool VolumeMask::isEdge(int32_t x, int32_t y) const
{
    if (!containsAt(x, y))
        return false;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if ((dx != 0 || dy != 0) && !containsAt(int64_t(x) + dx, int64_t(y) + dy))
                return true;
        }
    }
    return false;
}

bool VolumeMask::isNear(int32_t x, int32_t y, int16_t distance) const
{
    if (distance < 0 || 2 * int32_t(distance) + 1 >= 32768 || containsAt(x, y))
        return false;
    const int64_t d = distance;
    for (int64_t i = -d; i <= d; ++i) {
        if (containsAt(x + i, y - d) || containsAt(x + i, y + d))
            return true;
    }
    for (int64_t j = -d + 1; j <= d - 1; ++j) {
        if (containsAt(x - d, y + j) || containsAt(x + d, y + j))
            return true;
    }
    return false;
}

} // namespace OstrelNative
