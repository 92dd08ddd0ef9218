/*
 * Finds vertical lanes by a chain of one-dimensional correlations, each stage feeding the next:
 * the pixels are summed once into half strips and rows, the half strips add up to the column
 * profile, and that profile yields the spacing, then a lane template, then the lane centres. In
 * follow mode the same template is matched against each half strip, the matches are gathered per
 * lane, and a curve through them is sampled at the interpolation rows. Window positions are left
 * edges throughout, so half a spacing is added wherever a centre is needed.
 */
#include "bench/CImageLaneFinder.h"

#include "bench/CImageLaneFinderResults.h"

#include "system/Exception.h"
#include "toolkit/Profile.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

using OstrelNative::CError;
using OstrelNative::CProfile;

namespace {

// Truncation toward zero; a value beyond the 32-bit range (a caller's
// spacing or fill ratio gone wild) saturates, NaN gives 0.
int32_t trunc32(double v)
{
    // NaN is the one value unequal to itself. It has to be caught first, since it fails both range
    // tests below and converting it to an integer is undefined.
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

// The outcome of one peak search. Callers count peaks from 0 and the accessors shift to the
// profiles' own numbering. count() gives 0 when nothing was found, without touching the profiles,
// so it must be tested before a position or height is asked for.
struct Peaks
{
    std::unique_ptr<CProfile> positions;
    std::unique_ptr<CProfile> heights;
    std::unique_ptr<CProfile> widths;
    bool found = false;

    int32_t count() const { return found ? positions->count() : 0; }
    // Peaks are indexed 1..count.
    double position(int32_t i) const { return (*positions)[i + 1]; }
    double height(int32_t i) const { return (*heights)[i + 1]; }
};

Peaks findPeaks(const CProfile& profile, double percent, int32_t widthLimit)
{
    Peaks peaks;
    profile.FindPeaks(peaks.positions, peaks.heights, peaks.widths, peaks.found, percent, widthLimit);
    return peaks;
}

// Pearson coefficient of two equally long runs; 0 when either is constant.
double pearson(const double* a, const double* b, int32_t n)
{
    double sa = 0.0, sb = 0.0, saa = 0.0, sbb = 0.0, sab = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        sa += a[i];
        sb += b[i];
        saa += a[i] * a[i];
        sbb += b[i] * b[i];
        sab += a[i] * b[i];
    }
    const double den = std::sqrt((n * saa - sa * sa) * (n * sbb - sb * sb));
    // Rounding on a nearly flat run can push one factor below zero and make the root NaN. The
    // negated test catches that as well as zero, so such a run scores 0 instead of spoiling the
    // peak search.
    if (!(den > 0.0))
        return 0.0;
    return (n * sab - sa * sb) / den;
}

// The points gathered for one lane, as three parallel vectors with one entry per row.
struct FollowedLane
{
    double centre = 0.0;
    std::vector<double> columns;
    std::vector<double> rows;
    std::vector<double> correlations;

    // Keeps the best match of a row. The new row is compared with the last one stored and no
    // other, so rows must arrive in order. Offers of 0.7 and then 0.8 at row 23 leave the 0.8
    // point; an equal correlation leaves the earlier one, so offering the same point twice changes
    // nothing.
    void receive(double x, double y, double c)
    {
        if (rows.empty() || rows.back() != y) {
            columns.push_back(x);
            rows.push_back(y);
            correlations.push_back(c);
        } else if (c > correlations.back()) {
            columns.back() = x;
            correlations.back() = c;
        }
    }
};

// The lane's column at every interpolation row: a smoothing spline through
// four or more followed points, else a least-squares line, else its centre.
std::vector<double> laneCurve(const FollowedLane& lane, const std::vector<double>& interpolationRows,
                              uint32_t columns)
{
    const int32_t rowCount = static_cast<int32_t>(interpolationRows.size());
    const CProfile at(0, rowCount - 1, interpolationRows.data(), "", 0);
    const int32_t n = static_cast<int32_t>(lane.rows.size());
    // The row is the independent variable and the column the dependent one, because a lane runs
    // down the image. The spline is held between column 2 and columns - 2, and when it cannot be
    // fitted the straight line below is tried with the same points.
    if (n >= 4) {
        const CProfile xs(0, n - 1, lane.rows.data(), "", 0);
        const CProfile ys(0, n - 1, lane.columns.data(), "", 0);
        std::unique_ptr<CProfile> fitted;
        if (at.SmoothingSpline(xs, ys, fitted, 10.0)) {
            std::vector<double> curve(interpolationRows.size());
            for (int32_t k = 0; k < rowCount; ++k)
                curve[k] = std::min(std::max((*fitted)[k], 2.0), static_cast<double>(columns) - 2.0);
            return curve;
        }
    }
    if (n >= 1) {
        try {
            const CProfile xs(0, n - 1, lane.rows.data(), "", 0);
            const CProfile ys(0, n - 1, lane.columns.data(), "", 0);
            double slope = 0.0, intercept = 0.0;
            ys.LinearLeastSquaresFit(xs, slope, intercept);
            const auto line = at.LinearTransform(slope, intercept);
            std::vector<double> curve(interpolationRows.size());
            for (int32_t k = 0; k < rowCount; ++k)
                curve[k] = (*line)[k];
            return curve;
        } catch (const CError&) {
            // Fewer than two distinct rows: no line.
        }
    }
    return std::vector<double>(interpolationRows.size(), lane.centre);
}

} // namespace

CImageLaneFinder::CImageLaneFinder(const uint16_t* pixels, uint32_t rows, uint32_t columns)
    : mPixels(pixels), mRows(rows), mColumns(columns)
{
    if (rows < kMinimumSide || columns < kMinimumSide)
        throw CError(2, "Image must be 10 rows X 10 columns  at least in CImageLaneFinder");
}

bool CImageLaneFinder::stripGeometry(uint32_t rows, int32_t maxStrips, uint32_t& stripHeight,
                                     uint32_t& stripCount)
{
    if (maxStrips < 1)
        return false;
    // Strips are 30 rows high, or 20 when fewer than two of 30 would fit: 50 rows hold one strip
    // of 30, so they are cut into two of 20.
    stripHeight = 30;
    stripCount = rows / 30;
    if (stripCount < 2) {
        stripHeight = 20;
        stripCount = rows / 20;
    }
    if (stripCount > static_cast<uint32_t>(maxStrips)) {
        stripHeight = rows / static_cast<uint32_t>(maxStrips);
        // An even height lets two half strips tile a strip exactly. With 999 rows and at most 9
        // strips, the height of 111 becomes 110 and 9 strips result. The height cannot drop below
        // 20 here, so the division that follows never meets zero.
        if (stripHeight % 2 == 1)
            stripHeight -= 1;
        stripCount = rows / stripHeight;
    }
    return true;
}

bool CImageLaneFinder::mFindLanes(CImageLaneFinderResults** results, double laneFillRatio,
                                  double defaultLaneSpacing, int32_t maxStrips, int32_t followLanes) const
{
    try {
        return findLanes(results, laneFillRatio, defaultLaneSpacing, maxStrips, followLanes);
    } catch (...) {
        // Profile errors, allocation failures and the results' own errors all
        // mean no lanes.
        if (results)
            *results = nullptr;
        return false;
    }
}

bool CImageLaneFinder::findLanes(CImageLaneFinderResults** results, double laneFillRatio,
                                 double defaultLaneSpacing, int32_t maxStrips, int32_t followLanes) const
{
    if (!results || !mPixels)
        return false;
    const bool follow = followLanes == 1;

    uint32_t stripHeight = 0, stripCount = 0;
    if (!stripGeometry(mRows, maxStrips, stripHeight, stripCount))
        return false;
    // The interpolation rows are spread over stripCount - 1 gaps.
    if (follow && stripCount < 2)
        return false;
    const uint32_t halfHeight = stripHeight / 2;
    const uint32_t halfStrips = 2 * stripCount;
    const std::size_t columns = mColumns;

    // One pass over the pixels: each half strip's column sums and every row's sum.
    std::vector<double> halfStripSums(static_cast<std::size_t>(halfStrips) * columns, 0.0);
    std::vector<double> rowSums(mRows, 0.0);
    for (uint32_t r = 0; r < mRows; ++r) {
        const uint16_t* row = mPixels + static_cast<std::size_t>(r) * columns;
        double sum = 0.0;
        // Rows below the last full strip count in the row sums but in no half strip. With 1000
        // rows in strips of 30 there are 66 half strips of 15 rows; row 990 maps to number 66 and
        // gets no sums pointer.
        const uint32_t strip = halfHeight > 0 ? r / halfHeight : halfStrips;
        double* sums = strip < halfStrips ? halfStripSums.data() + strip * columns : nullptr;
        for (std::size_t c = 0; c < columns; ++c) {
            sum += row[c];
            if (sums)
                sums[c] += row[c];
        }
        rowSums[r] = sum;
    }

    // The column profile X, lowest sample 0, and Y: X with its ends repeated.
    std::vector<double> x(columns, 0.0);
    for (uint32_t b = 0; b < halfStrips; ++b) {
        const double* sums = halfStripSums.data() + b * columns;
        for (std::size_t c = 0; c < columns; ++c)
            x[c] += sums[c];
    }
    // Taking the lowest column as zero keeps the common background out of the areas that are
    // compared during the screening.
    const double lowest = *std::min_element(x.begin(), x.end());
    for (double& v : x)
        v -= lowest;
    const int32_t lastColumn = static_cast<int32_t>(mColumns) - 1;
    CProfile y(0, lastColumn, x.data(), "Column Profile", 0);
    y.GrowBothEndInSitu(trunc32(0.05 * mRows));

    // Self-similarity: windows of w samples moving apart symmetrically.
    const int32_t w = static_cast<int32_t>(mColumns / 3);
    CProfile q(0, w - 1, "Self Similarity", 0);
    for (int32_t l = 0; l < w; ++l)
        q[l] = pearson(x.data() + (w - l), x.data() + (w + l), w);

    // Rows of the lane region, from the outermost peaks of the row sums.
    int32_t first = 1, last = static_cast<int32_t>(mRows) - 2;
    {
        const CProfile o(0, static_cast<int32_t>(mRows) - 1, rowSums.data(), "Row Profile", 0);
        const Peaks rowPeaks = findPeaks(o, 2.0, 10);
        if (rowPeaks.count() >= 2) {
            first = trunc32(rowPeaks.position(0));
            last = trunc32(rowPeaks.position(rowPeaks.count() - 1));
        }
    }
    // The region is widened by a fiftieth of its height at both ends, then kept at least two rows
    // inside the image. Outer peaks at rows 100 and 600 of a 1000-row image give a margin of 10
    // and a region from 90 to 610.
    const int32_t d = (last - first) / 50;
    const int32_t topRow = std::max(first - d, 2);
    const int32_t bottomRow = std::min(last + d, static_cast<int32_t>(mRows) - 3);

    // Lane spacing from the period of the self-similarity.
    double spacing = defaultLaneSpacing;
    {
        const Peaks periods = findPeaks(q, 10.0, 20);
        if (periods.count() == 0)
            return false;
        // Neighbouring peaks are half a spacing apart, hence the doubling: peaks at 20, 40 and 60
        // differ by 20 and give a spacing of 40. From three peaks on, the median keeps one stray
        // distance from deciding. A single peak has no difference, so the caller's default stands.
        if (periods.count() >= 2) {
            const auto differences = periods.positions->AdjacentDifference();
            spacing = periods.count() >= 3 ? 2.0 * differences->Median() : 2.0 * (*differences)[0];
        }
    }

    // One lane's template, cut where a box of the lane's width fits best.
    std::unique_ptr<CProfile> lane;
    {
        // The box has an empty margin of edge samples on both sides. A spacing of 40 and a fill
        // ratio of 0.75 give edge 10 and length 40, so samples 10 to 29 of the 41 are 1.
        const int32_t edge = trunc32((1.0 - laneFillRatio) * spacing);
        const int32_t length = trunc32(spacing + 0.5);
        CProfile box(0, length, "Box", 0);
        for (int32_t i = 0; i <= length; ++i)
            box[i] = (i >= edge && i < length - edge) ? 1.0 : 0.0;
        const auto m = y.Correlation(box);
        const Peaks fits = findPeaks(*m, 10.0, 20);
        if (fits.count() == 0)
            return false;
        int32_t best = 0;
        for (int32_t i = 1; i < fits.count(); ++i)
            if (fits.height(i) > fits.height(best))
                best = i;
        const double p = fits.position(best);
        // The template is a piece of the real profile, taken where the box fitted best, and is
        // then made symmetric so that neither side of the sampled lane weighs more in later
        // matches.
        lane = y.ExtractSubProfileWithIndices(trunc32(p), trunc32(length + p));
        lane->SymmetrizeInSitu();
    }

    // Lane candidates where the template correlates with the column profile.
    auto k = y.Correlation(*lane);
    k->DoubleWindowModifiedTrimMeanInSitu(7, 5, 1.6);
    const Peaks candidates = findPeaks(*k, 0.0, 10);
    if (candidates.count() == 0) {
        *results = nullptr;
        return false;
    }
    const int32_t n = candidates.count();
    // A lone candidate is its own largest area and spread and would pass those two tests by
    // itself, so its correlation has to be strong.
    if (n == 1 && (*k)[trunc32(candidates.position(0))] < 0.7)
        return false;

    // Screening by correlation, area and spread under one lane width.
    const auto integral = y.DefiniteIntegral();
    std::vector<double> areas(n), spreads(n), correlations(n);
    for (int32_t i = 0; i < n; ++i) {
        const double p = candidates.position(i);
        // The window is clipped to the profile because a candidate near an end can reach past it.
        // The area then comes from two readings of the running integral.
        const int32_t lo = std::max(trunc32(p), y.first());
        const int32_t hi = std::min(trunc32(std::trunc(spacing) + p), y.last());
        areas[i] = (*integral)[hi] - (*integral)[lo];
        spreads[i] = y.ExtractSubProfileWithIndices(lo, hi)->StdDev();
        correlations[i] = (*k)[trunc32(p)];
    }
    const double largestArea = *std::max_element(areas.begin(), areas.end());
    const double largestSpread = *std::max_element(spreads.begin(), spreads.end());
    std::vector<double> centres, centreCorrelations;
    for (int32_t i = 0; i < n; ++i) {
        bool accepted = correlations[i] >= 0.4 && areas[i] >= 0.05 * largestArea
                        && spreads[i] >= 0.05 * largestSpread;
        if (n >= 3 && (i == 0 || i == n - 1))
            accepted = accepted && correlations[i] >= 0.7;
        if (accepted) {
            centres.push_back(candidates.position(i) + 0.5 * spacing);
            centreCorrelations.push_back(correlations[i]);
        }
    }

    std::vector<double> lanes;
    const std::size_t accepted = centres.size();
    // The ends are tested again because the first pass may have removed the outermost candidates
    // and exposed weaker ones. Correlations 0.5, 0.6, 0.9, 0.8 lose the 0.5 in the first pass; the
    // 0.6 is then outermost and goes here, leaving two lanes. With one or two accepted, none is
    // dropped.
    for (std::size_t i = 0; i < accepted; ++i) {
        const bool edge = i == 0 || i + 1 == accepted;
        if (accepted <= 2 || !edge || centreCorrelations[i] >= 0.7)
            lanes.push_back(std::floor(centres[i] + 0.5));
    }
    if (lanes.empty())
        return false;
    const int32_t laneCount = static_cast<int32_t>(lanes.size());
    std::vector<int32_t> lanePositions(lanes.size());
    for (std::size_t i = 0; i < lanes.size(); ++i)
        lanePositions[i] = trunc32(lanes[i]);

    if (!follow) {
        *results = new CImageLaneFinderResults(lanePositions, topRow, bottomRow, static_cast<int32_t>(mRows),
                                               static_cast<int32_t>(mColumns));
        return true;
    }

    // Follow every lane down the gel, half strip by half strip.
    std::vector<FollowedLane> followed(lanes.size());
    for (std::size_t i = 0; i < lanes.size(); ++i)
        followed[i].centre = lanes[i];
    // Padding by half a spacing lets the whole template lie over a lane centred close to the
    // image's side.
    const int32_t grow = trunc32(0.5 * spacing + 0.5);
    for (uint32_t b = 0; b < halfStrips; ++b) {
        CProfile strip(0, lastColumn, halfStripSums.data() + b * columns, "Half Strip", 0);
        strip.GrowBothEndInSitu(grow);
        const auto o = strip.Correlation(*lane);
        const Peaks peaks = findPeaks(*o, 0.0, 10);
        if (peaks.count() == 0)
            continue;
        // The match is booked at the middle row of the half strip, rounded: with 15 rows each, the
        // first two give rows 8 and 23. These rows rise from pass to pass, as receive() needs.
        const double row = std::trunc(b * halfHeight + 0.5 * halfHeight + 0.5);
        for (int32_t i = 0; i < peaks.count(); ++i) {
            const double c = peaks.height(i);
            if (!(c > 0.6))
                continue;
            const double column = std::trunc(peaks.position(i) + 0.5 * spacing + 0.5);
            std::size_t nearest = 0;
            for (std::size_t j = 1; j < followed.size(); ++j)
                if (std::fabs(followed[j].centre - column) < std::fabs(followed[nearest].centre - column))
                    nearest = j;
            if (std::fabs(followed[nearest].centre - column) < 0.5 * spacing)
                followed[nearest].receive(column, row, c);
            // The outermost lanes have no neighbour on their outer side, so a match up to a whole
            // spacing away may still belong to them when it is very strong. A point already taken
            // by the nearest-lane test is offered again without effect.
            const double leftOfFirst = followed.front().centre - column;
            if (leftOfFirst > 0.0 && leftOfFirst < spacing && c > 0.9)
                followed.front().receive(column, row, c);
            const double rightOfLast = column - followed.back().centre;
            if (rightOfLast > 0.0 && rightOfLast < spacing && c > 0.9)
                followed.back().receive(column, row, c);
        }
    }

    std::vector<double> interpolationRows(stripCount);
    std::vector<int32_t> rows(stripCount);
    for (uint32_t r = 0; r < stripCount; ++r) {
        // The rows run evenly from topRow to bottomRow, both included: 90 to 610 with 5 strips
        // gives 90, 220, 350, 480 and 610. The check for at least two strips near the top keeps
        // the divisor above zero.
        interpolationRows[r] = std::trunc(topRow + r * static_cast<double>(bottomRow - topRow) / (stripCount - 1));
        rows[r] = trunc32(interpolationRows[r]);
    }
    // The size must equal lanes times interpolation rows, since the results constructor refuses
    // anything else. Adding 0.5 before truncating rounds to the nearest column.
    std::vector<int32_t> controlPoints(lanes.size() * stripCount);
    for (int32_t j = 0; j < laneCount; ++j) {
        const std::vector<double> curve = laneCurve(followed[j], interpolationRows, mColumns);
        for (uint32_t r = 0; r < stripCount; ++r)
            controlPoints[j + static_cast<std::size_t>(laneCount) * r] = trunc32(curve[r] + 0.5);
    }
    *results = new CImageLaneFinderResults(lanePositions, topRow, bottomRow, rows, controlPoints,
                                           static_cast<int32_t>(mRows), static_cast<int32_t>(mColumns));
    return true;
}
