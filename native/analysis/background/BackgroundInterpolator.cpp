// Node grid and surface of the grid background methods. See
// BackgroundInterpolator.h.
#include "background/BackgroundInterpolator.h"

#include "background/BackgroundSamplers.h"
#include "system/Exception.h"
#include "system/ParallelRows.h"
#include "image/DovraImageFilter.h"
#include "image/PixelDistribution.h"
#include "image/RawImage.h"
#include "system/ProgressIndicator.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace OstrelNative {

namespace {

// Number of nodes or list entries between two progress reports; sampleNodes also derives its block
// size from it.
constexpr int32_t kProgressNodes = 250;
// Least distance in pixels from a node to the image edge for its sample to count.
constexpr int32_t kBorderMargin = 3;
const wchar_t* const kSamplingText = L"Calculating Background";

void startProgress(ProgressIndicator* progress, const wchar_t* text)
{
    if (progress) {
        progress->setText(text);
        progress->start();
    }
}

void finishProgress(ProgressIndicator* progress)
{
    if (progress)
        progress->finish();
}

// Says whether a node holds a measured value. Interpolated nodes are left out, so filled values do
// not serve as evidence for others.
bool isValid(int32_t status)
{
    return status == BackgroundInterpolator::NodeSampled || status == BackgroundInterpolator::NodeFloor;
}

// Says whether a node may take a new value. Outliers count as empty, so fillEmptyNodes replaces
// them; tentative and interpolated nodes belong to neither group.
bool isEmpty(int32_t status)
{
    return status == BackgroundInterpolator::NodeEmpty || status == BackgroundInterpolator::NodeOutlier;
}

// Terms of the surface are rounded one by one, so their sum may pass the
// larger node value by a grey value or two; it must not wrap.
uint16_t clampValue(double sum)
{
    return static_cast<uint16_t>(std::min(sum, 65535.0));
}

} // namespace

// Lays out one node at the centre of each cell. The cells are stretched to cover the whole image:
// width 101 with cell size 20 gives 5 columns, a step of 100 / 5 = 20 and nodes at x = 10, 30, 50,
// 70 and 90. Sides below zero are treated as zero.
BackgroundInterpolator::BackgroundInterpolator(const ImageSize& size, int32_t cellSize)
    : mSize{std::max(size.width, 0), std::max(size.height, 0)}
{
    if (cellSize >= 1) {
        mColumns = mSize.width / cellSize;
        mRows = mSize.height / cellSize;
    }
    const size_t count = static_cast<size_t>(mColumns) * static_cast<size_t>(mRows);
    try {
        mNodes.resize(count);
        mValues.assign(count, 0);
        mStatus.assign(count, NodeEmpty);
    } catch (const std::exception&) {
        // Turns a failed allocation into the library's own exception type, so callers need to
        // handle just that one.
        throw Exception(L"failure in dynamic allocation in BackgroundInterpolator");
    }
    if (mColumns > 0)
        mStepX = static_cast<float>(mSize.width - 1) / static_cast<float>(mColumns);
    if (mRows > 0)
        mStepY = static_cast<float>(mSize.height - 1) / static_cast<float>(mRows);
    // Inverse of the step, used to get from a pixel to its cell. A side of one pixel has no span
    // to divide by.
    if (mSize.width > 1)
        mScaleX = static_cast<float>(mColumns) / static_cast<float>(mSize.width - 1);
    if (mSize.height > 1)
        mScaleY = static_cast<float>(mRows) / static_cast<float>(mSize.height - 1);
    for (int32_t i = 0; i < mRows; ++i) {
        const int32_t y = roundToInt(static_cast<double>(mStepY) * (i + 0.5));
        for (int32_t j = 0; j < mColumns; ++j)
            mNodes[index(j, i)] = IntPoint{roundToInt(static_cast<double>(mStepX) * (j + 0.5)), y};
    }
}

BackgroundInterpolator::~BackgroundInterpolator() = default;

// Finds the column whose cell contains x. With width 101 and 5 columns the scale is 0.05, so x =
// 29 gives 1.45 and column 1, whose node is at 30. The last pixel can reach 5 and is clamped to 4.
// A grid without columns also yields 0, so callers must first check that nodes exist.
int32_t BackgroundInterpolator::nodeColumn(int32_t x) const
{
    const int32_t c = static_cast<int32_t>(static_cast<float>(x) * mScaleX);
    return std::max(0, std::min(mColumns - 1, c));
}

int32_t BackgroundInterpolator::nodeRow(int32_t y) const
{
    const int32_t r = static_cast<int32_t>(static_cast<float>(y) * mScaleY);
    return std::max(0, std::min(mRows - 1, r));
}

namespace {

// Runs sample(k) for every node k; a call touches node k only, so the
// analysis threads share the nodes a block at a time. Progress is reported
// here, on the calling thread, before each block.
template <class Sample>
void sampleNodes(size_t count, ProgressIndicator* progress, const Sample& sample)
{
    // 2000 nodes per block: 4500 nodes run as three blocks and report 0, 0.44 and 0.89.
    constexpr size_t kBlockNodes = 8 * static_cast<size_t>(kProgressNodes);
    for (size_t first = 0; first < count; first += kBlockNodes) {
        const size_t end = std::min(count, first + kBlockNodes);
        if (progress)
            progress->setProgress(static_cast<double>(first) / count);
        // The indices handed out start at zero in each block, hence the added first.
        parallelRows(static_cast<int32_t>(end - first), 16, [&](int32_t from, int32_t to) {
            for (size_t k = first + static_cast<size_t>(from); k < first + static_cast<size_t>(to); ++k)
                sample(k);
        });
    }
}

} // namespace

// Node positions are used directly as pixel coordinates, so an image of another size would be read
// or written in the wrong places. Callers run this before they start the progress display.
void BackgroundInterpolator::checkSize(const RawImage& image) const
{
    if (image.size() != mSize)
        throw Exception(L"Image size does not match the background grid");
    if (!image.accessorData())
        throw Exception(L"Image has no pixel storage");
}

// Computes a local minimum per node once and keeps it as a ceiling for merged values. Later calls
// return at once whatever image they get, so the merges on one grid have to use the same image.
void BackgroundInterpolator::ensureFloors(const RawImage& image)
{
    if (mFloorsReady)
        return;
    mFloors.assign(mNodes.size(), 0);
    RawImageConstClaim claim(image);
    for (size_t k = 0; k < mNodes.size(); ++k)
        mFloors[k] = claim.minimumPixel(mNodes[k].x, mNodes[k].y, 2);
    // Set last, so that an exception on the way leaves the floors to be computed again.
    mFloorsReady = true;
}

// Overwrites the status of the nodes, unlike the merge methods, which build on what is there.
// Several threads use the ball and the one claim at the same time.
void BackgroundInterpolator::sampleFloatingBall(const RawImage& image, const FloatingBallBackground& ball,
                                                ProgressIndicator* progress)
{
    checkSize(image);
    startProgress(progress, kSamplingText);
    RawImageConstClaim claim(image);
    // A contact farther than a fifth of the radius from its node lies on the
    // flank of something the ball could not enter; the node is left empty.
    const int64_t reach = std::max<int64_t>(2, ball.radius() / 5);
    const int64_t reach2 = reach * reach;
    sampleNodes(mNodes.size(), progress, [&](size_t k) {
        const IntPoint contact = ball.findContact(claim, mNodes[k]);
        const int64_t dx = contact.x - mNodes[k].x, dy = contact.y - mNodes[k].y;
        if (dx * dx + dy * dy > reach2) {
            mStatus[k] = NodeEmpty;
        } else {
            // The value is read at the contact point but stored for the node, whose own position
            // stays fixed.
            mValues[k] = claim.medianPixel(contact.x, contact.y, 1);
            mStatus[k] = NodeSampled;
        }
    });
    finishProgress(progress);
}

// Works like the ball version without the distance test, so every node ends up sampled wherever
// its contact lies.
void BackgroundInterpolator::sampleFloatingSquare(const RawImage& image, const FloatingSquareBackground& square,
                                                  ProgressIndicator* progress)
{
    checkSize(image);
    startProgress(progress, kSamplingText);
    RawImageConstClaim claim(image);
    sampleNodes(mNodes.size(), progress, [&](size_t k) {
        const IntPoint contact = square.findContact(claim, mNodes[k]);
        mValues[k] = claim.medianPixel(contact.x, contact.y, 1);
        mStatus[k] = NodeSampled;
    });
    finishProgress(progress);
}

// Combines column and row points in three passes that must keep their order: column points
// propose, row points confirm, and what is still tentative is emptied. The result can be merged on
// top of earlier samples.
void BackgroundInterpolator::mergeDiskPoints(const RawImage& image, const DiskBackgroundPoints& points,
                                             ProgressIndicator* progress)
{
    checkSize(image);
    ensureFloors(image);
    startProgress(progress, kSamplingText);
    const std::vector<DiskBackgroundPoints::Line>& columnLines = points.columnLines();
    const std::vector<DiskBackgroundPoints::Line>& rowLines = points.rowLines();
    // A double, so that the divisions for the progress below keep their fractions.
    const double total = static_cast<double>(columnLines.size() + rowLines.size());
    const int32_t step = points.lineStep();
    if (!mNodes.empty()) {
        // A column point makes its node tentative, keeping the lowest value...
        for (size_t k = 0; k < columnLines.size(); ++k) {
            if (progress && k % kProgressNodes == 0)
                progress->setProgress(k / total);
            const DiskBackgroundPoints::Line& line = columnLines[k];
            // Line k lies at pixel k * step. The limit keeps the product from turning negative in
            // 32 bits; nodeColumn then clamps it to the grid.
            const int32_t column = nodeColumn(static_cast<int32_t>(std::min<size_t>(k * step, INT32_MAX)));
            for (size_t p = 0; p < line.positions.size(); ++p) {
                const size_t n = index(column, nodeRow(line.positions[p]));
                const uint16_t v = line.values[p];
                // A valid node hit by a lower column value becomes tentative again and needs a new
                // row point to stay valid.
                if (isEmpty(mStatus[n]) || v < mValues[n]) {
                    mValues[n] = v;
                    mStatus[n] = NodeTentative;
                }
            }
        }
        // ...and only a row point on the same node confirms it.
        for (size_t k = 0; k < rowLines.size(); ++k) {
            if (progress)
                progress->setProgress((columnLines.size() + k) / total);
            const DiskBackgroundPoints::Line& line = rowLines[k];
            const int32_t row = nodeRow(static_cast<int32_t>(std::min<size_t>(k * step, INT32_MAX)));
            for (size_t p = 0; p < line.positions.size(); ++p) {
                const size_t n = index(nodeColumn(line.positions[p]), row);
                // The first row point settles a node; later ones on it find it sampled and are
                // skipped, so they do not lower it further.
                if (mStatus[n] != NodeTentative)
                    continue;
                mStatus[n] = NodeSampled;
                mValues[n] = std::min(mValues[n], line.values[p]);
                // Caps the value at the local minimum. Column 120, row 115 and floor 110 give 110
                // with NodeFloor; a floor of 118 leaves 115 with NodeSampled.
                if (mFloors[n] < mValues[n]) {
                    mValues[n] = mFloors[n];
                    mStatus[n] = NodeFloor;
                }
            }
        }
        // Tentative is a state within this method; the later steps know it neither as valid nor as
        // empty and would leave such a node alone.
        for (int32_t& status : mStatus) {
            if (status == NodeTentative)
                status = NodeEmpty;
        }
    }
    finishProgress(progress);
}

// Spreads each vertical dark run over the nodes it passes. Unlike disk points, a single run is
// enough to make a node valid, and overlapping runs keep the lowest value.
void BackgroundInterpolator::mergeBoxRuns(const RawImage& image, const BoxBackgroundValues& boxes,
                                          ProgressIndicator* progress)
{
    checkSize(image);
    ensureFloors(image);
    startProgress(progress, kSamplingText);
    const std::vector<BoxBackgroundValues::Box>& list = boxes.boxes();
    if (!mNodes.empty()) {
        for (size_t b = 0; b < list.size(); ++b) {
            if (progress && b % kProgressNodes == 0)
                progress->setProgress(static_cast<double>(b) / list.size());
            for (const BoxBackgroundValues::DarkRun& run : list[b].runs) {
                const int32_t column = nodeColumn(run.x);
                const int32_t first = nodeRow(run.y0), last = nodeRow(run.y1);
                // Accepts runs given in either direction and includes both end rows. With a scale
                // of 0.05, a run from y = 12 to 55 covers node rows 0 to 2.
                for (int32_t row = std::min(first, last); row <= std::max(first, last); ++row) {
                    const size_t n = index(column, row);
                    if (!isEmpty(mStatus[n])) {
                        // A value set by a merge is already no higher than its floor, and min can
                        // just lower it, so the floor needs no second test and the status stays.
                        mValues[n] = std::min(mValues[n], run.value);
                        continue;
                    }
                    mValues[n] = run.value;
                    mStatus[n] = NodeSampled;
                    if (mFloors[n] < mValues[n]) {
                        mValues[n] = mFloors[n];
                        mStatus[n] = NodeFloor;
                    }
                }
            }
        }
    }
    finishProgress(progress);
}

// Call after sampling and before buildImage. The order matters: rejected nodes must be gone before
// the gaps are filled, or their values would spread to neighbours, and the gaps must be closed
// before smoothing, because the filters take in values regardless of status.
void BackgroundInterpolator::finish(const RawImage& image, ProgressIndicator* progress)
{
    checkSize(image);
    rejectBorderNodes();
    // Without a single valid node there would be no mean to search from.
    if (std::any_of(mStatus.begin(), mStatus.end(), isValid))
        rejectOutliers(image);
    fillEmptyNodes(progress);
    if (mMedianFilter || mMeanFilter)
        smoothValues();
}

void BackgroundInterpolator::rejectBorderNodes()
{
    const int32_t right = mSize.width - 1, bottom = mSize.height - 1;
    for (size_t k = 0; k < mNodes.size(); ++k) {
        const IntPoint& p = mNodes[k];
        // With a width of 101, x from 3 to 97 is kept. Dropped nodes get a value from their
        // neighbours in fillEmptyNodes.
        if (p.x < kBorderMargin || right - p.x < kBorderMargin || p.y < kBorderMargin ||
            bottom - p.y < kBorderMargin)
            mStatus[k] = NodeEmpty;
    }
}

// Searches the histogram of node values outward from the bulk, first up and then down, and rejects
// what lies beyond the first wide enough gap.
void BackgroundInterpolator::rejectOutliers(const RawImage& image)
{
    mDistribution.reset(new PixelDistribution(&image));
    PixelDistribution& distribution = *mDistribution;
    // The histogram must hold node values alone, not pixels of the image it was created for.
    distribution.clear();
    for (size_t k = 0; k < mNodes.size(); ++k) {
        if (isValid(mStatus[k]))
            distribution.addPixels(&mValues[k], 1);
    }
    const uint32_t* bins = distribution.bins();
    const int64_t binCount = distribution.binCount();
    // A value is an outlier when a gap of a hundredth of the value range
    // separates it from the bulk of the samples; a range under 100 values
    // still needs a gap of one empty bin.
    const int64_t gap = std::max<int64_t>(1, binCount / 100);
    const int64_t mean = distribution.meanBin();

    auto reject = [&](bool above, int64_t limit) {
        for (size_t k = 0; k < mNodes.size(); ++k) {
            if (isValid(mStatus[k]) && (above ? mValues[k] > limit : mValues[k] < limit))
                mStatus[k] = NodeOutlier;
        }
    };

    distribution.setHighClip(0.2);
    int64_t empties = 0;
    // Starts at the mean or above, so the upward search cannot cut below it. With a gap of 10, the
    // bulk ending at 500 and a sample at 530, the count reaches 10 at u = 510 and 530 is rejected;
    // a sample at 505 would restart the count.
    for (int64_t u = std::max<int64_t>(mean, distribution.highValue()); u < binCount - gap; ++u) {
        empties = bins[u] == 0 ? empties + 1 : 0;
        if (empties >= gap) {
            reject(true, u);
            break;
        }
    }
    distribution.setLowClip(0.2);
    empties = 0;
    // Mirror image of the upward search. The histogram still contains the values rejected above,
    // which does not matter on this side of the mean.
    for (int64_t l = std::min<int64_t>(mean, distribution.lowValue()); l > gap; --l) {
        empties = bins[l] == 0 ? empties + 1 : 0;
        if (empties >= gap) {
            reject(false, l);
            break;
        }
    }
}

// Gives empty nodes a distance-weighted mean of samples from a window that grows until it finds
// enough.
void BackgroundInterpolator::fillEmptyNodes(ProgressIndicator* progress)
{
    // Sampled nodes per grid row, by column, so that each ring of a growing
    // window is read without walking its empty nodes.
    std::vector<std::vector<int32_t>> sources(static_cast<size_t>(mRows));
    size_t sourceCount = 0;
    for (int32_t i = 0; i < mRows; ++i) {
        for (int32_t j = 0; j < mColumns; ++j) {
            if (isValid(mStatus[index(j, i)])) {
                sources[static_cast<size_t>(i)].push_back(j);
                ++sourceCount;
            }
        }
    }
    // A node is filled only from more than one sample.
    if (sourceCount < 2)
        return;

    startProgress(progress, kSamplingText);
    const size_t count = mNodes.size();
    for (size_t k = 0; k < count; ++k) {
        if (progress && k % kProgressNodes == 0)
            progress->setProgress(static_cast<double>(k) / count);
        if (!isEmpty(mStatus[k]))
            continue;
        // Relies on the nodes being stored row by row.
        const int32_t c = static_cast<int32_t>(k % static_cast<size_t>(mColumns));
        const int32_t r = static_cast<int32_t>(k / static_cast<size_t>(mColumns));
        const IntPoint& here = mNodes[k];
        int32_t pc0 = 0, pc1 = -1, pr0 = 0, pr1 = -1; // previous window; none before the first pass
        // The last h is at least the number of columns, so the widest window spans the grid from
        // side to side: 5 columns give h = 1, 2, 4 and 8. The window is much taller than wide; h =
        // 1 reaches one column but eight rows each way.
        for (int64_t h = 1; h < 2 * static_cast<int64_t>(mColumns); h *= 2) {
            const int32_t c0 = static_cast<int32_t>(std::max<int64_t>(c - h, 0));
            const int32_t c1 = static_cast<int32_t>(std::min<int64_t>(c + h, mColumns - 1));
            const int32_t r0 = static_cast<int32_t>(std::max<int64_t>(r - 4 * h - 4, 0));
            const int32_t r1 = static_cast<int32_t>(std::min<int64_t>(r + 4 * h + 4, mRows - 1));
            // The sums restart with each window, so two samples have to turn up in the part read
            // in this pass.
            double weights = 0.0, weighted = 0.0;
            int32_t counted = 0;

            auto add = [&](int32_t row, int32_t from, int32_t to) {
                const std::vector<int32_t>& list = sources[static_cast<size_t>(row)];
                for (auto it = std::lower_bound(list.begin(), list.end(), from); it != list.end() && *it <= to;
                     ++it) {
                    const IntPoint& p = mNodes[index(*it, row)];
                    // Horizontal distance counts double, so a sample 10 pixels beside the node
                    // weighs as much as one 20 above it.
                    const double dx = 2.0 * (p.x - here.x), dy = p.y - here.y;
                    const double d2 = dx * dx + dy * dy;
                    if (d2 <= 0.0)
                        continue; // only with cells under two pixels, where nodes may coincide
                    // Falls with the fourth power of the distance. A value of 100 lying 20 below
                    // and one of 200 lying 20 beside have weights 16 to 1 and give 1800 / 17,
                    // rounded to 106.
                    const double w = 1.0 / (d2 * d2);
                    weights += w;
                    weighted += w * mValues[index(*it, row)];
                    ++counted;
                }
            };

            for (int32_t row = r0; row <= r1; ++row) {
                // Only what lies on or outside the previous window's border.
                if (row > pr0 && row < pr1 && pc0 < pc1) {
                    add(row, c0, pc0);
                    add(row, pc1, c1);
                } else {
                    add(row, c0, c1);
                }
            }
            if (counted > 1 && weights > 0.0) {
                // Writing the value is harmless to later nodes, because sources does not list this
                // one.
                mValues[k] = clampValue(std::round(weighted / weights));
                mStatus[k] = NodeInterpolated;
                break;
            }
            pc0 = c0;
            pc1 = c1;
            pr0 = r0;
            pr1 = r1;
        }
    }
    finishProgress(progress);
}

// Treats the node values as a small image of mRows by mColumns and filters it in place. The median
// goes first, so that a single stray node is removed before the mean could smear it over its
// neighbours.
void BackgroundInterpolator::smoothValues()
{
    DovraImageFilter filter(mValues.data(), static_cast<uint32_t>(mRows), static_cast<uint32_t>(mColumns));
    if (mMedianFilter)
        filter.mMedian(1, L"Progress of Median");
    if (mMeanFilter)
        filter.mWeightedMean(1, L"Progress of Weighted Mean");
}

// Paints the surface through the node values: the frame outside the outermost nodes first, then
// the cells between them. An empty grid leaves the image at zero.
void BackgroundInterpolator::buildImage(RawImage& background, ProgressIndicator* progress) const
{
    checkSize(background);
    RawImageClaim claim(background);
    const int32_t w = mSize.width, h = mSize.height;
    parallelRows(h, 64, [&](int32_t firstRow, int32_t endRow) {
        for (int32_t y = firstRow; y < endRow; ++y)
            std::fill(claim.row(y), claim.row(y) + w, uint16_t{0});
    });
    if (mNodes.empty())
        return;

    startProgress(progress, kSamplingText);
    const int32_t C = mColumns, R = mRows;
    // Nodes of a column share their x and nodes of a row their y, so the first row and column are
    // enough to look them up.
    auto X = [&](int32_t j) { return mNodes[index(j, 0)].x; };
    auto Y = [&](int32_t i) { return mNodes[index(0, i)].y; };
    auto V = [&](int32_t j, int32_t i) { return static_cast<double>(mValues[index(j, i)]); };

    // Both bounds are inclusive here and in the fill helpers below, so neighbouring areas share
    // their border pixels.
    auto fillConstant = [&](int32_t x0, int32_t x1, int32_t y0, int32_t y1, double v) {
        for (int32_t y = y0; y <= y1; ++y)
            std::fill(claim.row(y) + x0, claim.row(y) + x1 + 1, static_cast<uint16_t>(v));
    };
    // Linear between a at the first and b at the last position; each of the
    // two terms is rounded on its own.
    auto linear = [](double a, double b, int32_t t0, int32_t t1, int32_t t) {
        // Coinciding nodes would give a span of zero.
        if (t1 == t0)
            return clampValue(a);
        const double span = static_cast<double>(t1 - t0);
        // From 100 at position 10 to 110 at 30, position 15 gives round(75) + round(27.5) = 75 +
        // 28 = 103. At the ends one term vanishes and the node value comes out exactly.
        return clampValue(std::round(a * (t1 - t) / span) + std::round(b * (t - t0) / span));
    };
    auto fillAlongX = [&](int32_t x0, int32_t x1, int32_t y0, int32_t y1, double a, double b) {
        for (int32_t y = y0; y <= y1; ++y) {
            uint16_t* line = claim.row(y);
            for (int32_t x = x0; x <= x1; ++x)
                line[x] = linear(a, b, x0, x1, x);
        }
    };
    auto fillAlongY = [&](int32_t x0, int32_t x1, int32_t y0, int32_t y1, double a, double b) {
        for (int32_t y = y0; y <= y1; ++y)
            std::fill(claim.row(y) + x0, claim.row(y) + x1 + 1, linear(a, b, y0, y1, y));
    };

    // Outside the node frame the surface continues flat: corners take the nearest node's value,
    // and the strips between them vary along the edge but not across it. With a single row or
    // column the loops over neighbour pairs are empty and the remaining calls still cover the
    // image.
    fillConstant(0, X(0), 0, Y(0), V(0, 0));
    fillConstant(X(C - 1), w - 1, 0, Y(0), V(C - 1, 0));
    for (int32_t j = 0; j + 1 < C; ++j)
        fillAlongX(X(j), X(j + 1), 0, Y(0), V(j, 0), V(j + 1, 0));
    fillConstant(0, X(0), Y(R - 1), h - 1, V(0, R - 1));
    fillConstant(X(C - 1), w - 1, Y(R - 1), h - 1, V(C - 1, R - 1));
    for (int32_t j = 0; j + 1 < C; ++j)
        fillAlongX(X(j), X(j + 1), Y(R - 1), h - 1, V(j, R - 1), V(j + 1, R - 1));
    for (int32_t i = 0; i + 1 < R; ++i)
        fillAlongY(0, X(0), Y(i), Y(i + 1), V(0, i), V(0, i + 1));
    for (int32_t i = 0; i + 1 < R; ++i)
        fillAlongY(X(C - 1), w - 1, Y(i), Y(i + 1), V(C - 1, i), V(C - 1, i + 1));

    // Cell row i covers rows Y(i) to Y(i + 1) (node rows never decrease); the
    // next cell row writes over the shared row. So each cell row writes its
    // rows but the last one (the last cell row keeps it), the cell rows share
    // no pixel, and the threads can take them in any order with the same result.
    auto cellRow = [&](int32_t i, bool withLastRow) {
        const int32_t y0 = Y(i), y1 = Y(i + 1);
        const int32_t yEnd = withLastRow ? y1 : y1 - 1;
        for (int32_t j = 0; j + 1 < C; ++j) {
            const int32_t x0 = X(j), x1 = X(j + 1);
            // Multiplied in 64 bits, as the product of two sides may exceed 32.
            const double area = static_cast<float>(static_cast<int64_t>(y1 - y0) * (x1 - x0));
            const double v00 = V(j, i), v10 = V(j + 1, i), v01 = V(j, i + 1), v11 = V(j + 1, i + 1);
            // Nodes that coincide leave a cell without width or height and nothing to divide by.
            // If y1 equals y0, yEnd lies above y0 unless this is the last cell row, and nothing is
            // written.
            if (area <= 0.0) {
                if (yEnd >= y0)
                    fillConstant(x0, x1, y0, yEnd, v00);
                continue;
            }
            // Each corner's term is rounded on its own.
            for (int32_t y = y0; y <= yEnd; ++y) {
                uint16_t* line = claim.row(y);
                const double upper = y1 - y, lower = y - y0;
                // The vertical part is constant along a row, so it is worked out once. Corners
                // 100, 110 above and 120, 130 below in a 20 x 20 cell give, at 5 across and 10
                // down, 38 + 14 + 45 + 16 = 113.
                const double a = v00 * upper, b = v10 * upper, c = v01 * lower, d = v11 * lower;
                for (int32_t x = x0; x <= x1; ++x) {
                    const double left = x1 - x, right = x - x0;
                    line[x] = clampValue(std::round(a * left / area) + std::round(b * right / area) +
                                         std::round(c * left / area) + std::round(d * right / area));
                }
            }
        }
    };
    constexpr int32_t kCellRowsPerStep = 32;
    // Splitting the work into steps lets progress be reported on the calling thread between them.
    // With one node row the loop is not entered, so R - 1 is not zero in the division.
    for (int32_t first = 0; first + 1 < R; first += kCellRowsPerStep) {
        const int32_t end = std::min(R - 1, first + kCellRowsPerStep);
        if (progress)
            progress->setProgress(static_cast<double>(first) / (R - 1));
        parallelRows(end - first, 1, [&](int32_t from, int32_t to) {
            for (int32_t i = first + from; i < first + to; ++i)
                cellRow(i, i == R - 2);
        });
    }
    finishProgress(progress);
}

} // namespace OstrelNative
