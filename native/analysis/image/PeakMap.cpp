/*
 * Finds intensity peaks along the columns and rows of an image region and records them in two maps
 * over a prepared working image. Preparation smooths, crops and optionally stretches the source;
 * each scanned line then goes through a line profile into the slope-based band finder. The bands
 * found set bits in a flag map and may be numbered in a label map that refers to the stored band
 * list. Ridge tracing later follows those flags from point to point. Coordinates in both maps are
 * those of the working image, not of the source.
 */
#include "image/PeakMap.h"

#include "image/DiskFilters.h"
#include "image/ImageBuffer16.h"
#include "image/ImageTools.h"
#include "image/ImageLineProfile.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace OstrelNative {

// The size comes from the source at first; build replaces it with that of the working image. The
// image is not owned and must stay alive for later builds.
PeakMap::PeakMap(const RawImage* image) : mImage(image)
{
    if (image) {
        mColumns = static_cast<uint32_t>(std::max(0, image->width()));
        mRows = static_cast<uint32_t>(std::max(0, image->height()));
    }
}

PeakMap::~PeakMap() = default;

bool PeakMap::build(const PixelRect& region, int kind, bool withLabels, bool withFlags)
{
    // A pixel holds a single label, so the row scan would overwrite labels set by the column scan;
    // labels need one direction at a time.
    if (kind == Both && withLabels)
        return false;
    if (kind != Columns && kind != Rows && kind != Both)
        return false;

    // Labels are positions in this list, so it is emptied together with the renewal of the label
    // map.
    mFoundBands.clear();
    // Compares just the settings that shape the working image; sensitivity, size scale and the
    // other finder settings act during the scan and may change freely. The source's pixels are not
    // compared, so reuse suits a source that has not changed since the last preparation.
    const bool reuse = mReuseWorkingImage && mWorkingImage && mImage
        && mPreparedRegion == region.clippedTo(mImage->size()) && mPreparedRadius == mMeanRadius
        && mPreparedStretch == mStretchContrast;
    if (reuse) {
        // The same working image: maps of its size are only cleared.
        if (!withLabels)
            freeLabelMap();
        else if (mLabelMap.size() == static_cast<std::size_t>(mColumns) * mRows)
            std::fill(mLabelMap.begin(), mLabelMap.end(), 0);
        else if (!allocLabelMap())
            return false;
        // A flag window that covers part of the map, or has another size, is allocated anew over
        // the whole map; otherwise the memory is kept and just zeroed.
        if (!withFlags)
            freeFlagMap();
        else if (flagWindowIsWholeMap() && mFlagMap.size() == static_cast<std::size_t>(mColumns) * mRows)
            clearFlags();
        else if (!allocFlagMap())
            return false;
    } else {
        // The old maps and image are released before new ones are made, so both sets are never
        // held at once. The zero size keeps the object empty if preparation fails.
        freeLabelMap();
        freeFlagMap();
        mWorkingImage.reset();
        mColumns = 0;
        mRows = 0;
        if (!mImage)
            return false;

        mWorkingImage = prepareImage(*mImage, region);
        if (!mWorkingImage)
            return false;
        mColumns = static_cast<uint32_t>(mWorkingImage->width());
        mRows = static_cast<uint32_t>(mWorkingImage->height());
        // These keys are written once the working image exists, so that they describe the image
        // actually held. The next reuse test reads them.
        mPreparedRegion = region.clippedTo(mImage->size());
        mPreparedRadius = mMeanRadius;
        mPreparedStretch = mStretchContrast;
        uint16_t lo = 0;
        mWorkingImage->minMax(lo, mPreparedMaximum);
        // If memory runs out for either map both are dropped, but the working image and its keys
        // stay, so a later build with reuse on can go straight to the maps.
        if ((withLabels && !allocLabelMap()) || (withFlags && !allocFlagMap())) {
            freeLabelMap();
            freeFlagMap();
            return false;
        }
    }

    BandFinderParameters parameters;
    parameters.sensitivity = mSensitivity;
    // Clamped before the narrowing cast: 300 becomes 255, where the cast alone would give 44.
    parameters.sizeScale = static_cast<uint8_t>(std::min(255, std::max(0, mSizeScale)));
    parameters.minimumHeight = 0.0f;
    parameters.noiseFilter = mNoiseFilter;
    parameters.shoulder = mShoulder;
    parameters.normalizeSensitivity = false;
    parameters.bandLimit = false;
    parameters.removeShadow = false;
    parameters.bandLimitCount = 0;
    BandFinderScale scale;
    scale.gain = 1.0f;
    scale.unit = 1.0f;
    // The maximum measured after smoothing, cropping and stretching, hence in the units of the
    // samples handed to the finder.
    scale.dataMaximum = mPreparedMaximum;
    scale.saturationLevel = 0;
    scale.options = 0;

    // One reader serves both scans and holds one line at a time, so a line's samples must be used
    // before the next extraction. It refers to the working image, which must not be replaced until
    // the scans end.
    ImageLineProfile reader(*mWorkingImage, 0);
    if (kind == Columns || kind == Both)
        scanColumns(reader, parameters, scale, withLabels, withFlags);
    if (kind == Rows || kind == Both)
        scanRows(reader, parameters, scale, withLabels, withFlags);
    return true;
}

void PeakMap::scanColumns(ImageLineProfile& reader, const BandFinderParameters& parameters,
                          const BandFinderScale& scale, bool withLabels, bool withFlags)
{
    // Columns are taken from left to right, so the numbers given to found bands never decrease
    // with x.
    for (uint32_t x = 0; x < mColumns; ++x)
        findPeaksInColumn(static_cast<int32_t>(x), reader, parameters, scale, withLabels, withFlags);
}

void PeakMap::scanRows(ImageLineProfile& reader, const BandFinderParameters& parameters,
                       const BandFinderScale& scale, bool withLabels, bool withFlags)
{
    for (uint32_t y = 0; y < mRows; ++y)
        findPeaksInRow(static_cast<int32_t>(y), reader, parameters, scale, withLabels, withFlags);
}

void PeakMap::findPeaksInColumn(int32_t x, ImageLineProfile& reader, const BandFinderParameters& parameters,
                                const BandFinderScale& scale, bool withLabels, bool withFlags)
{
    // A line that cannot be read is skipped without failing the build, and so is one for which the
    // finder returns no list.
    if (!reader.extractColumn(x))
        return;
    // Sample i is row i of the working image, so band positions can be used as map rows directly.
    FoundBandListPtr list = find_bands_by_slope(reader.samples(), reader.length(), parameters, scale);
    if (list)
        recordBands(*list, true, x, withLabels, withFlags);
}

void PeakMap::findPeaksInRow(int32_t y, ImageLineProfile& reader, const BandFinderParameters& parameters,
                             const BandFinderScale& scale, bool withLabels, bool withFlags)
{
    if (!reader.extractRow(y))
        return;
    FoundBandListPtr list = find_bands_by_slope(reader.samples(), reader.length(), parameters, scale);
    if (list)
        recordBands(*list, false, y, withLabels, withFlags);
}

// Enters the bands of one scanned line into the maps. The finder's positions run along that line,
// and the helper below turns them into x and y for either direction.
void PeakMap::recordBands(const FoundBandList& list, bool alongColumn, int32_t line, bool withLabels,
                          bool withFlags)
{
    // Column scans use the upper bit group, row scans the lower one.
    const int shift = alongColumn ? 5 : 0;
    auto at = [alongColumn, line](int32_t i, int32_t& x, int32_t& y) {
        x = alongColumn ? line : i;
        y = alongColumn ? i : line;
    };
    int32_t x = 0, y = 0;
    for (const FoundBand& band : list.bands) {
        if (withLabels && hasLabelMap()) {
            // The band is stored first, so the label is its position counted from 1: label n
            // refers to mFoundBands[n - 1], and 0 stays free for no band.
            mFoundBands.push_back(band);
            at(band.peak, x, y);
            setLabel(x, y, static_cast<int32_t>(mFoundBands.size()));
        }
        if (!withFlags || !hasFlagMap())
            continue;
        // Bands whose steepest points do not enclose the peak get no flags. They have been
        // labelled by then, since this test touches the flag map alone.
        if (mRequireOrderedEdges && !(band.steepestRise < band.peak && band.peak < band.steepestFall))
            continue;
        const int16_t positions[5] = {band.start, band.steepestRise, band.peak, band.steepestFall, band.end};
        for (int k = 0; k < 5; ++k) {
            at(positions[k], x, y);
            // One bit for each of the five positions: the peak (k = 2) sets bit 7 (128) in a
            // column scan and bit 2 (4) in a row scan. Separate groups let both scans share one
            // map.
            setFlags(x, y, static_cast<uint16_t>(1u << (k + shift)));
        }
    }
}

bool PeakMap::allocLabelMap()
{
    // Releasing the old map first avoids holding two at once. When the allocation fails the map
    // stays empty, and false is returned instead of an exception.
    freeLabelMap();
    try {
        mLabelMap.assign(static_cast<std::size_t>(mColumns) * mRows, 0);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

bool PeakMap::allocFlagMap()
{
    return allocFlagWindow(0, 0, static_cast<int32_t>(mColumns) - 1, static_cast<int32_t>(mRows) - 1);
}

// Allocates zeroed flags for a part of the map, with inclusive edges clipped to it. A window that
// lies outside succeeds with an empty map.
bool PeakMap::allocFlagWindow(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    freeFlagMap();
    left = std::max(left, 0);
    top = std::max(top, 0);
    // The size is unsigned, so it is widened to 64 bits before 1 is taken off: a map of 0 columns
    // gives -1 and not 4294967295.
    right = static_cast<int32_t>(std::min<int64_t>(right, int64_t{mColumns} - 1));
    bottom = static_cast<int32_t>(std::min<int64_t>(bottom, int64_t{mRows} - 1));
    mFlagLeft = left;
    mFlagTop = top;
    mFlagColumns = right >= left ? static_cast<uint32_t>(right - left + 1) : 0;
    mFlagRows = bottom >= top ? static_cast<uint32_t>(bottom - top + 1) : 0;
    // One empty side makes both counts 0, so no half-empty window remains.
    if (mFlagColumns == 0 || mFlagRows == 0)
        mFlagColumns = mFlagRows = 0;
    try {
        mFlagMap.assign(static_cast<std::size_t>(mFlagColumns) * mFlagRows, 0);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

void PeakMap::freeLabelMap()
{
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<int32_t>().swap(mLabelMap);
}

void PeakMap::freeFlagMap()
{
    std::vector<uint16_t>().swap(mFlagMap);
    mFlagLeft = mFlagTop = 0;
    mFlagColumns = mFlagRows = 0;
}

void PeakMap::clearFlags()
{
    std::fill(mFlagMap.begin(), mFlagMap.end(), static_cast<uint16_t>(0));
}

// Adds bits and never removes any. Points outside the window are ignored, so callers may pass
// positions without a test of their own.
void PeakMap::setFlags(int32_t x, int32_t y, uint16_t bits)
{
    if (hasFlagMap() && insideFlags(x, y))
        mFlagMap[flagIndex(x, y)] |= bits;
}

uint16_t PeakMap::flags(int32_t x, int32_t y) const
{
    return hasFlagMap() && insideFlags(x, y) ? mFlagMap[flagIndex(x, y)] : 0;
}

bool PeakMap::hasFlags(int32_t x, int32_t y, uint16_t mask) const
{
    // All bits of the mask must be set, not just one of them.
    return hasFlagMap() && insideFlags(x, y) && (mFlagMap[flagIndex(x, y)] & mask) == mask;
}

bool PeakMap::hasUnvisitedFlags(int32_t x, int32_t y, uint16_t mask) const
{
    // hasFlags must come first, since it proves that the point lies in the window before the map
    // is indexed here.
    return hasFlags(x, y, mask) && (mFlagMap[flagIndex(x, y)] & Visited) == 0;
}

void PeakMap::markVisited(int32_t x, int32_t y)
{
    setFlags(x, y, Visited);
}

int32_t PeakMap::label(int32_t x, int32_t y) const
{
    return hasLabelMap() && inside(x, y) ? mLabelMap[index(x, y)] : 0;
}

void PeakMap::setLabel(int32_t x, int32_t y, int32_t value)
{
    if (hasLabelMap() && inside(x, y))
        mLabelMap[index(x, y)] = value;
}

// Follows flagged points along one axis and returns them in the order found. Each round looks at
// the current line, then up to lookAhead steps further, and at each distance sideways up to
// lateral steps; the first hit wins and a round without one ends the trace. Nothing is marked
// here: to keep later traces off these points, the caller must call markVisited.
std::vector<IntPoint> PeakMap::traceRidge(const IntPoint& start, int32_t limit, int32_t stepX, int32_t stepY,
                                          uint16_t mask, int32_t lateral, int32_t lookAhead) const
{
    std::vector<IntPoint> ridge;
    // Exactly one of the two steps must differ from 0; with both or neither, the trace has no
    // direction and the result is empty.
    if (!hasFlagMap() || (stepX != 0) == (stepY != 0))
        return ridge;
    const bool alongX = stepX != 0;
    const int64_t step = alongX ? stepX : stepY;
    const int64_t size = alongX ? mColumns : mRows;
    // The running coordinate stays in 64 bits so that no step overflows; the
    // positive direction also stops at the map's far edge.
    const int64_t last = step > 0 ? std::min<int64_t>(limit, size - 1) : limit;
    auto within = [step, last](int64_t r) { return step > 0 ? r <= last : r >= last; };

    int64_t r = alongX ? start.x : start.y;
    int64_t across = alongX ? start.y : start.x;
    const int64_t acrossSize = alongX ? mRows : mColumns;
    const int32_t ahead = std::max(0, lookAhead);
    const int32_t side = std::max(0, lateral);

    // A candidate beyond the far edge is taken at the edge; one before the
    // first row or column does not qualify: the map has nothing there, and
    // letting it stand for the far edge would send the trace back.
    auto qualifies = [&](int64_t along, int64_t off, IntPoint& p) {
        along = std::min(along, size - 1);
        off = std::min(off, acrossSize - 1);
        if (along < 0 || off < 0)
            return false;
        p.x = static_cast<int32_t>(alongX ? along : off);
        p.y = static_cast<int32_t>(alongX ? off : along);
        return hasUnvisitedFlags(p.x, p.y, mask);
    };

    while (within(r)) {
        bool found = false;
        int32_t foundAt = 0;
        IntPoint p;
        // Nearer distances win over smaller sideways offsets. With across 10, step 1 and lateral
        // 2, the offsets tried at each distance are 10, 11, 9, 12 and 8; with step -1 they are 10,
        // 9, 11, 8 and 12.
        for (int32_t i = 0; i <= ahead && !found; ++i) {
            const int64_t along = r + i * step;
            // The lateral direction turns with the step: a forward trace
            // looks below (or right of) its line first, a backward one above
            // (or left of) it, so a forked ridge is taken by its branch on
            // the side the step's sign points to.
            for (int32_t j = 0; j <= side && !found; ++j) {
                const int64_t off = j * step;
                if (qualifies(along, across + off, p) || qualifies(along, across - off, p)) {
                    found = true;
                    foundAt = i;
                }
            }
        }
        if (!found)
            break;
        ridge.push_back(p);
        // The next search is centred on the point just found, which lets the trace follow a
        // slanted ridge.
        across = alongX ? p.y : p.x;
        // A point found ahead is normally listed twice: from 10 a hit at 12 is added, r becomes
        // 12, and the next round adds it again before moving on to 13. The limit bounds r and not
        // the look-ahead, so with limit 20 a hit at 22 seen from 19 is still added, once, and ends
        // the trace.
        if (foundAt == 0)
            r += step;
        else
            r = alongX ? p.x : p.y; // found again at the next round, then passed
    }
    return ridge;
}

std::unique_ptr<RawImage> PeakMap::prepareImage(const RawImage& image, const PixelRect& region) const
{
    // The gel area and the middle-rows rectangle may reach one past the last
    // column or row; only what lies inside the image is read.
    const PixelRect clipped = region.clippedTo(image.size());
    if (clipped.isEmpty() || image.width() <= 0 || image.height() <= 0)
        return nullptr;

    std::unique_ptr<RawImage> smoothed;
    // The whole image is smoothed before the crop, so pixels at the region's edge are averaged
    // with their true neighbours outside it. A radius below 1 means no smoothing.
    if (mMeanRadius >= 1) {
        smoothed = smoothImage(image);
        if (!smoothed)
            return nullptr;
    }
    const RawImage& source = smoothed ? *smoothed : image;

    std::unique_ptr<RawImage> result;
    if (clipped == PixelRect{0, source.height() - 1, source.width() - 1, 0}) {
        // The whole smoothed image is the result as it is, with no flag
        // from its making, as a copy would be; only the source image itself
        // must be copied.
        if (smoothed) {
            result = std::move(smoothed);
            result->setModified(false);
        } else {
            result = std::make_unique<RawImage>(source, true);
        }
    } else {
        // The crop only reads its source.
        ImageTools tools(const_cast<RawImage*>(&source));
        result = tools.crop(clipped.left, clipped.bottom, clipped.right, clipped.top);
    }
    // Released after the crop, because source may refer to it until then.
    smoothed.reset();
    if (!result)
        return nullptr;

    if (mStretchContrast) {
        uint16_t lo = 0, hi = 0;
        result->minMax(lo, hi);
        // A region of one value has no contrast to stretch.
        if (hi > lo) {
            // Spreads lo..hi over 0 up to the source image's maximum, cutting off fractions. With
            // lo 100, hi 300 and a maximum of 4095 the factor is 20.475, and a pixel of 200
            // becomes 2047.
            const double factor = static_cast<double>(image.maxValue()) / static_cast<double>(hi - lo);
            RawImageClaim claim(*result);
            uint16_t* pixels = claim.data();
            const int64_t count = claim.pixelCount();
            for (int64_t i = 0; i < count; ++i)
                pixels[i] = static_cast<uint16_t>(static_cast<double>(pixels[i] - lo) * factor);
        }
    }
    return result;
}

// Returns a new image with the disk mean of the source, or null when there are no pixels. The
// border is extended by the radius first, so that the filter has a full neighbourhood at the
// image's edge.
std::unique_ptr<RawImage> PeakMap::smoothImage(const RawImage& image) const
{
    const int32_t w = image.width(), h = image.height();
    const int32_t r = std::max(0, mMeanRadius);
    if (w <= 0 || h <= 0)
        return nullptr;
    RawImageConstClaim from(image);
    if (!from.data())
        return nullptr;

    ImageBuffer16 buffer(h, w);
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(buffer.row(y), from.row(y), static_cast<std::size_t>(w) * sizeof(uint16_t));
    ImageBuffer16 extended;
    extendImageBorder(buffer, extended, r);
    ImageBuffer16 filtered;
    meanFilterDisk(extended, filtered, r);
    // The filtered buffer must be back at the source's size, because the copy below takes h rows
    // of w pixels from it.
    if (filtered.rows != h || filtered.cols != w)
        return nullptr;

    auto out = std::make_unique<RawImage>(image, false);
    RawImageClaim to(*out);
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(to.row(y), filtered.row(y), static_cast<std::size_t>(w) * sizeof(uint16_t));
    // prepareImage takes this mark off again when the smoothed image itself becomes the working
    // image.
    out->setModified(true);
    return out;
}

} // namespace OstrelNative
