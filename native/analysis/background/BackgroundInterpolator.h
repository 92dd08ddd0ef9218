// The node grid of the grid background methods and the surface painted
// through it. Nodes sit at the centres of square cells; the samplers give
// nodes values, finish() drops nodes near the border and outliers, fills empty
// nodes from their sampled neighbours and optionally smooths the grid, and
// buildImage() paints a piecewise (bi)linear surface through the node values.
#pragma once

#include "model/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace OstrelNative {

class RawImage;
class ProgressIndicator;
class PixelDistribution;
class FloatingBallBackground;
class FloatingSquareBackground;
class DiskBackgroundPoints;
class BoxBackgroundValues;

class BackgroundInterpolator
{
public:
    enum NodeStatus {
        NodeEmpty = 0,
        NodeTentative = 1,    // hit by a column point of the bi-disk method only
        NodeSampled = 2,
        NodeFloor = 3,        // sampled, lowered to its local floor
        NodeInterpolated = 4,
        NodeOutlier = 5
    };

    // An image smaller than one cell (or a cell size below 1) gives a grid
    // without nodes.
    BackgroundInterpolator(const ImageSize& size, int32_t cellSize);
    ~BackgroundInterpolator();
    BackgroundInterpolator(const BackgroundInterpolator&) = delete;
    BackgroundInterpolator& operator=(const BackgroundInterpolator&) = delete;

    // The samplers and finish() throw Exception for an image of another size.
    void sampleFloatingBall(const RawImage& image, const FloatingBallBackground& ball, ProgressIndicator* progress);
    void sampleFloatingSquare(const RawImage& image, const FloatingSquareBackground& square,
                              ProgressIndicator* progress);
    void mergeDiskPoints(const RawImage& image, const DiskBackgroundPoints& points, ProgressIndicator* progress);
    void mergeBoxRuns(const RawImage& image, const BoxBackgroundValues& boxes, ProgressIndicator* progress);

    // Smoothing needs a grid of at least 10 x 10 nodes; a smaller one makes
    // the filter throw its size message.
    void finish(const RawImage& image, ProgressIndicator* progress = nullptr);

    // Paints the surface; a grid without nodes paints 0. Throws Exception for
    // an image of another size.
    void buildImage(RawImage& background, ProgressIndicator* progress = nullptr) const;

    void setMedianFilter(bool on) { mMedianFilter = on; }
    void setMeanFilter(bool on) { mMeanFilter = on; }
    bool medianFilter() const { return mMedianFilter; }
    bool meanFilter() const { return mMeanFilter; }

    int32_t columns() const { return mColumns; }
    int32_t rows() const { return mRows; }
    int32_t nodeCount() const { return mColumns * mRows; }
    float stepX() const { return mStepX; }
    float stepY() const { return mStepY; }
    // Node of a pixel position.
    int32_t nodeColumn(int32_t x) const;
    int32_t nodeRow(int32_t y) const;
    const IntPoint& node(int32_t column, int32_t row) const { return mNodes[index(column, row)]; }

    // Row-major node values and statuses (index = column + columns x row).
    std::vector<uint16_t>& values() { return mValues; }
    const std::vector<uint16_t>& values() const { return mValues; }
    std::vector<int32_t>& status() { return mStatus; }
    const std::vector<int32_t>& status() const { return mStatus; }
    const std::vector<uint16_t>& floors() const { return mFloors; }

private:
    std::size_t index(int32_t column, int32_t row) const
    {
        return static_cast<std::size_t>(column) + static_cast<std::size_t>(mColumns) * static_cast<std::size_t>(row);
    }
    void checkSize(const RawImage& image) const;
    void ensureFloors(const RawImage& image);
    void rejectBorderNodes();
    void rejectOutliers(const RawImage& image);
    void fillEmptyNodes(ProgressIndicator* progress);
    void smoothValues();

    ImageSize mSize;
    int32_t mColumns = 0;
    int32_t mRows = 0;
    std::vector<IntPoint> mNodes;
    std::vector<uint16_t> mValues;
    std::vector<uint16_t> mFloors;
    bool mFloorsReady = false;
    std::vector<int32_t> mStatus;
    bool mMedianFilter = true;
    bool mMeanFilter = false;
    float mStepX = 0.0f;
    float mStepY = 0.0f;
    float mScaleX = 0.0f;
    float mScaleY = 0.0f;
    std::unique_ptr<PixelDistribution> mDistribution;
};

} // namespace OstrelNative
