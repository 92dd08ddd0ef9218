/*
 * Shrinks and contrast-stretches the image, averages the result into one value per row and one per
 * column, and looks for the gel in those two profiles alone. The searches share one path:
 * profiles() builds the copy through workingImage(), the search picks row and column bounds in
 * working pixels, and scaleBack() turns them into source pixels. Bounds come either from a sliding
 * window of fixed size or from levels set by median and spread, with an optional cut at one row
 * end. An image that yields no working copy ends a search with the all-zero rectangle.
 */
#include "detection/GelAreaFinder.h"

#include <CImg.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace OstrelNative {

namespace {

constexpr double kMaxWorkingRows = 16384.0;

struct Spread
{
    double sr = 0.0; // spread of the darker half of the row means
    double sc = 0.0; // spread of the column means
    double mr = 0.0; // median row mean
    double mc = 0.0; // median column mean
};

// Sample standard deviation of the first n values, with divisor n - 1. Fewer than two values have
// no spread, and returning 0 for them avoids a division by zero; n must not exceed values.size().
double sampleDeviation(const std::vector<double>& values, std::size_t n)
{
    if (n < 2)
        return 0.0;
    double mean = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        mean += values[i];
    mean /= static_cast<double>(n);
    double ss = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        ss += (values[i] - mean) * (values[i] - mean);
    return std::sqrt(ss / static_cast<double>(n - 1));
}

Spread spreadOf(const std::vector<double>& r, const std::vector<double>& c)
{
    Spread s;
    std::vector<double> rs(r), cs(c);
    std::sort(rs.begin(), rs.end());
    std::sort(cs.begin(), cs.end());
    // The means are sorted upwards, so the first half holds the darkest rows and bright bands do
    // not inflate sr. With three rows or fewer that half has at most one value and sr is 0.
    s.sr = sampleDeviation(rs, rs.size() / 2);
    s.sc = sampleDeviation(cs, cs.size());
    // For an even count this is the higher of the two middle values: 1, 2, 3, 4 gives 3. It needs
    // a non-empty profile, which profiles() guarantees when it returns true.
    s.mr = rs[rs.size() / 2];
    s.mc = cs[cs.size() / 2];
    return s;
}

// First start of the window of `window` values with the largest sum.
int32_t bestWindow(const std::vector<double>& v, int32_t window)
{
    const int32_t n = static_cast<int32_t>(v.size());
    window = std::min(window, n);
    double sum = 0.0;
    for (int32_t i = 0; i < window; ++i)
        sum += v[static_cast<std::size_t>(i)];
    double best = sum;
    int32_t bestStart = 0;
    for (int32_t s = 1; s + window <= n; ++s) {
        // Adding the value that enters and dropping the one that leaves keeps the search linear.
        // For 1, 5, 4, 2 and a window of 2 the sums are 6, 9, 6, so start 1 wins.
        sum += v[static_cast<std::size_t>(s + window - 1)] - v[static_cast<std::size_t>(s - 1)];
        if (sum > best) {
            best = sum;
            bestStart = s;
        }
    }
    return bestStart;
}

// Rows above mr - sr: first from the top (stopping at the last row) and last
// from the bottom (not passing `from`).
int32_t firstRowAbove(const std::vector<double>& r, double level, int32_t to)
{
    int32_t y = 0;
    while (y < to && !(r[static_cast<std::size_t>(y)] > level))
        ++y;
    return y;
}

int32_t lastRowAbove(const std::vector<double>& r, double level, int32_t from)
{
    int32_t y = static_cast<int32_t>(r.size()) - 1;
    while (y > from && !(r[static_cast<std::size_t>(y)] > level))
        --y;
    return y;
}

// The left scan stops at the last column and the right scan at left, so left <= right holds even
// if no column reaches the level; both then name the last column.
void columnBounds(const std::vector<double>& c, double level, int32_t& left, int32_t& right)
{
    const int32_t w = static_cast<int32_t>(c.size());
    left = 0;
    while (left < w - 1 && !(c[static_cast<std::size_t>(left)] >= level))
        ++left;
    right = w - 1;
    while (right > left && !(c[static_cast<std::size_t>(right)] >= level))
        --right;
}

// Rows above mr - sr and columns at least mc - sc, in working-copy pixels;
// right and bottom are the last column and row themselves.
PixelRect levelBounds(const std::vector<double>& r, const std::vector<double>& c, const Spread& s)
{
    PixelRect b;
    b.top = firstRowAbove(r, s.mr - s.sr, static_cast<int32_t>(r.size()) - 1);
    b.bottom = lastRowAbove(r, s.mr - s.sr, b.top);
    columnBounds(c, s.mc - s.sc, b.left, b.right);
    return b;
}

} // namespace

GelAreaFinder::GelAreaFinder(const RawImage& image) : mImage(image) {}

PixelRect GelAreaFinder::findGelArea(int32_t preset) const
{
    switch (preset) {
    case 0:
        return findBySums(95, 75, 10.5, 2);
    case 1:
        return findBySums(95, 75, 15.5, 2);
    default:
        // Zero percentages make both windows empty, so every bound stays 0 and no special case is
        // needed.
        return findBySums(0, 0, 0, 0);
    }
}

std::unique_ptr<RawImage> GelAreaFinder::workingImage() const
{
    const int32_t w = mImage.width(), h = mImage.height();
    if (w <= 0 || h <= 0)
        return nullptr;
    RawImageConstClaim claim(mImage);
    if (!claim.data())
        return nullptr;
    cimg_library::CImg<uint16_t> work(static_cast<unsigned>(w), static_cast<unsigned>(h), 1, 1);
    // CImg stores a single plane as w * h values row after row, so the source must be packed the
    // same way and its byte count must not exceed that.
    std::memcpy(work.data(), claim.data(), static_cast<std::size_t>(claim.byteCount()));

    // About 640 columns. A very narrow, tall image would be enlarged into a
    // copy of gigabytes, so the rows are held to kMaxWorkingRows; the same
    // percentage still serves both directions.
    double p = std::trunc(640.0 / w * 100.0);
    // The stricter of the two limits wins: at 100 x 50000 the width asks for 640 percent, the rows
    // allow trunc(32.768) = 32, and 32 is used. The floor of 1 matters for widths above 64000,
    // where the truncated percentage would be 0.
    p = std::max(1.0, std::min(p, std::trunc(kMaxWorkingRows * 100.0 / h)));
    const uint16_t lo = work.min();
    // Taking the minimum off first makes the later maximum equal to the contrast range, and
    // unsigned pixels cannot wrap. Values from 1000 to 5000 become 0 to 4000 and are then
    // multiplied by about 16.38.
    work -= lo;
    const uint16_t hi = work.max();
    if (hi == 0)
        return nullptr; // a uniform image: nothing to normalise, no gel to find
    const double gain = 65535.0 / hi;
    cimg_for(work, ptr, uint16_t) *ptr = static_cast<uint16_t>(*ptr * gain);
    // CImg reads negative sizes as percentages: both image sides scale by p, while -100 keeps
    // depth and channels. Mode 5 is cubic interpolation.
    work.resize(static_cast<int>(-p), static_cast<int>(-p), -100, -100, 5);
    if (work.width() <= 0 || work.height() <= 0)
        return nullptr;

    auto out = createRawImage(ImageSize{work.width(), work.height()}, 65535);
    RawImageClaim to(*out);
    std::memcpy(to.data(), work.data(), static_cast<std::size_t>(to.byteCount()));
    return out;
}

// Returns false, with out untouched, when there is no working copy; on true both profiles have at
// least one entry.
bool GelAreaFinder::profiles(Profiles& out) const
{
    std::unique_ptr<RawImage> work = workingImage();
    if (!work)
        return false;
    const int32_t w = work->width(), h = work->height();
    out.rows.assign(static_cast<std::size_t>(h), 0.0);
    out.columns.assign(static_cast<std::size_t>(w), 0.0);
    // Column sums are gathered in the same row-by-row pass as the row sums. Integer totals divided
    // once at the end avoid rounding at each step.
    std::vector<uint64_t> columnSums(static_cast<std::size_t>(w), 0);
    RawImageConstClaim claim(*work);
    for (int32_t y = 0; y < h; ++y) {
        const uint16_t* row = claim.row(y);
        uint64_t sum = 0;
        for (int32_t x = 0; x < w; ++x) {
            sum += row[x];
            columnSums[static_cast<std::size_t>(x)] += row[x];
        }
        out.rows[static_cast<std::size_t>(y)] = static_cast<double>(sum) / w;
    }
    for (int32_t x = 0; x < w; ++x)
        out.columns[static_cast<std::size_t>(x)] = static_cast<double>(columnSums[static_cast<std::size_t>(x)]) / h;
    return true;
}

PixelRect GelAreaFinder::scaleBack(const Profiles& p, int32_t left, int32_t bottom, int32_t right, int32_t top) const
{
    // Cutting margins can push one bound past the other, so the order is restored before scaling.
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    // One factor serves both directions because the copy was resized by the same percentage in
    // both. A 2000 wide source with 640 columns gives 3.125, so column 100 maps to 312.
    const double f = static_cast<double>(mImage.width()) / static_cast<double>(p.columns.size());
    PixelRect r;
    r.left = static_cast<int32_t>(f * left);
    r.bottom = static_cast<int32_t>(f * bottom);
    r.right = static_cast<int32_t>(f * right);
    r.top = static_cast<int32_t>(f * top);
    return r;
}

PixelRect GelAreaFinder::findBySums(double columnPercent, double rowPercent, double marginPercent,
                                    double trimPercent) const
{
    Profiles p;
    if (!profiles(p))
        return PixelRect{0, 0, 0, 0};
    const int32_t H = static_cast<int32_t>(p.rows.size());
    const int32_t W = static_cast<int32_t>(p.columns.size());

    int32_t rowWindow = static_cast<int32_t>(H * rowPercent / 100.0);
    int32_t colWindow = static_cast<int32_t>(W * columnPercent / 100.0);
    // Margin and trim are shares of the row window, not of the image: 400 rows under preset 0 give
    // a window of 300, a margin of 31 and a trim of 6.
    const int32_t margin = static_cast<int32_t>(rowWindow * marginPercent / 100.0);
    const int32_t trim = static_cast<int32_t>(rowWindow * trimPercent / 100.0);

    rowWindow = std::max(0, std::min(rowWindow, H));
    int32_t top = bestWindow(p.rows, rowWindow);
    int32_t end = top + rowWindow;

    // Which end of the row band is brighter decides where the margin is cut.
    double topSum = 0.0, bottomSum = 0.0;
    // Each mean is divided by the margin and truncated before it is added, so the sums only
    // approximate the strip's brightness: ten rows of 1239 add 123 each and give 1230. Without a
    // margin both sums stay 0.
    if (margin > 0) {
        for (int32_t y = top; y < top + margin && y < H; ++y)
            topSum += std::trunc(p.rows[static_cast<std::size_t>(y)] / margin);
        for (int32_t y = std::max(0, end - margin); y < end && y < H; ++y)
            bottomSum += std::trunc(p.rows[static_cast<std::size_t>(y)] / margin);
    }
    // The brighter end loses the margin and the other end the smaller trim; equal sums cut the
    // margin at the bottom.
    if (topSum > bottomSum) {
        top += margin;
        end -= trim;
    } else {
        end -= margin;
        top += trim;
    }
    const int32_t bottom = end;

    colWindow = std::max(0, std::min(colWindow, W));
    const int32_t left = bestWindow(p.columns, colWindow);
    const int32_t right = left + colWindow;
    return scaleBack(p, left, bottom, right, top);
}

PixelRect GelAreaFinder::findByVariance(bool cutBrightBand) const
{
    Profiles p;
    if (!profiles(p))
        return PixelRect{0, 0, 0, 0};
    const Spread s = spreadOf(p.rows, p.columns);
    PixelRect b = levelBounds(p.rows, p.columns, s);
    if (cutBrightBand) {
        // Start at the brightest row and walk off the bright band (the wells)
        // towards the nearer image edge.
        const std::vector<double>& r = p.rows;
        const int32_t H = static_cast<int32_t>(r.size());
        const double low = s.mr - s.sr;
        const int32_t start = static_cast<int32_t>(std::max_element(r.begin(), r.end()) - r.begin());
        // A peak in the upper half walks down and one in the lower half walks up: of 400 rows, row
        // 50 steps by 1 and row 350 by -1.
        const int32_t step = start < H / 2 ? 1 : -1;
        int32_t y = start;
        // With a median of 10000 and a spread of 400 the walk goes on while the row mean exceeds
        // 12000, and it stops at the last row inside the image at the latest.
        while (y + step >= 0 && y + step < H && r[static_cast<std::size_t>(y)] > s.mr + 5 * s.sr)
            y += step;
        if (step > 0) {
            // The row where the walk ended is one bound and also the limit of the scan from the
            // opposite end, so top cannot pass bottom.
            b.top = y;
            b.bottom = lastRowAbove(r, low, y);
        } else {
            b.bottom = y;
            b.top = firstRowAbove(r, low, y);
        }
    }
    return scaleBack(p, b.left, b.bottom, b.right, b.top);
}

PixelRect GelAreaFinder::findByThreshold(double marginPercent) const
{
    Profiles p;
    if (!profiles(p))
        return PixelRect{0, 0, 0, 0};
    const std::vector<double>& r = p.rows;
    const int32_t H = static_cast<int32_t>(r.size());
    const PixelRect b = levelBounds(r, p.columns, spreadOf(r, p.columns));
    int32_t top = b.top;
    int32_t bottom = b.bottom;

    // The strip is a share of the height between the level bounds: rows 40 to 340 at 10 percent
    // give 30 rows.
    const int32_t o = static_cast<int32_t>(marginPercent * (bottom - top) / 100.0);
    int64_t topSum = 0, bottomSum = 0;
    if (o > 0) {
        for (int32_t y = top; y < top + o && y < H; ++y)
            topSum = static_cast<int64_t>(topSum + r[static_cast<std::size_t>(y)] / o);
        // Here bottom is itself a row of the area, so the strip starts on it and runs upwards. The
        // running sum is cut to an integer after each row.
        for (int32_t y = bottom; y > bottom - o && y >= 0; --y)
            bottomSum = static_cast<int64_t>(bottomSum + r[static_cast<std::size_t>(y)] / o);
    }
    // Only the brighter end is cut; a tie cuts the bottom.
    if (bottomSum < topSum)
        top += o;
    else
        bottom -= o;
    return scaleBack(p, b.left, bottom, b.right, top);
}

} // namespace OstrelNative
