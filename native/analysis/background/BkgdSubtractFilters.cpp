// Background filters on the image filter's buffer. See BkgdSubtractFilters.h.
#include "background/BkgdSubtractFilters.h"

#include "system/Exception.h"
#include "system/ParallelRows.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

namespace OstrelNative {

namespace {

struct BallOffset
{
    int32_t dx;
    int32_t dy;
    int32_t height;
};

// Offsets with dx^2 + dy^2 <= limit, heights floor(sqrt(radius2 - d^2)).
std::vector<BallOffset> ballOffsets(int32_t reach, int64_t limit, int64_t radius2)
{
    std::vector<BallOffset> ball;
    for (int32_t dy = -reach; dy <= reach; ++dy) {
        for (int32_t dx = -reach; dx <= reach; ++dx) {
            const int64_t d2 = int64_t{dx} * dx + int64_t{dy} * dy;
            if (d2 <= limit)
                ball.push_back(BallOffset{dx, dy, static_cast<int32_t>(std::sqrt(static_cast<double>(radius2 - d2)))});
        }
    }
    return ball;
}

// low = min(low, src - height) over a row. Kept out of line: inlined into the
// loop over the ball's offsets, the compiler jams two offsets into one scalar
// loop instead of vectorising this one.
__attribute__((noinline)) void lowerRow(int32_t* __restrict low, const int32_t* __restrict src, int32_t height,
                                        int32_t w)
{
    for (int32_t x = 0; x < w; ++x)
        low[x] = std::min(low[x], src[x] - height);
}

// One row of the exact roller ball: r + the minimum over the ball's offsets
// of (padded pixel at the offset - height).
void rollerBallRow(const int32_t* centre, ptrdiff_t stride, const std::vector<BallOffset>& ball, int32_t w, int32_t r,
                   int32_t* __restrict low, uint16_t* __restrict out)
{
    std::fill(low, low + w, 65535);
    for (const BallOffset& o : ball)
        lowerRow(low, centre + o.dy * stride + o.dx, o.height, w);
    for (int32_t x = 0; x < w; ++x)
        out[x] = static_cast<uint16_t>(r + low[x]);
}

// Index inside 0..n-1 mirrored about the edge pixels, which are not repeated.
int32_t reflect(int64_t i, int32_t n)
{
    if (n <= 1)
        return 0;
    const int64_t period = 2 * int64_t{n - 1};
    i %= period;
    if (i < 0)
        i += period;
    return static_cast<int32_t>(i < n ? i : period - i);
}

// The passes work on a copy of the input rows in which every value v is
// stored as the signed v - 32768 (the top bit flipped): order and differences
// are kept, and the signed 16-bit minimum is a single instruction on every
// x86-64, where the unsigned one is not before SSE4.1.
inline int16_t signedFromPixel(uint16_t v)
{
    return static_cast<int16_t>(static_cast<uint16_t>(v ^ 0x8000u));
}

inline uint16_t pixelFromSigned(int16_t v)
{
    return static_cast<uint16_t>(static_cast<uint16_t>(v) ^ 0x8000u);
}

__attribute__((noinline)) void toSigned(const uint16_t* __restrict from, int16_t* __restrict to, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        to[i] = signedFromPixel(from[i]);
}

// The minimum over the 21-pixel disk (5 x 5 without its corners) centred
// on each pixel x0..x1 of the row at centre, rows cols apart: per column
// the minimum of 3 rows (v3) and of 5 rows (v5), then across columns
// min(v3[x - 2], v5[x - 1], v5[x], v5[x + 1], v3[x + 2]). Contiguous
// loops without branches, which the compiler vectorises.
inline void disk21Minimum(const int16_t* __restrict centre, int32_t cols, int32_t x0, int32_t x1,
                          int16_t* __restrict v3, int16_t* __restrict v5, int16_t* __restrict out)
{
    const int16_t* __restrict up2 = centre - 2 * static_cast<ptrdiff_t>(cols);
    const int16_t* __restrict up1 = centre - cols;
    const int16_t* __restrict down1 = centre + cols;
    const int16_t* __restrict down2 = centre + 2 * static_cast<ptrdiff_t>(cols);
    for (int32_t x = x0 - 2; x <= x1 + 2; ++x) {
        const int16_t three = std::min(std::min(up1[x], centre[x]), down1[x]);
        v3[x] = three;
        v5[x] = std::min(three, std::min(up2[x], down2[x]));
    }
    for (int32_t x = x0; x <= x1; ++x)
        out[x] = std::min(std::min(std::min(v5[x - 1], v5[x]), v5[x + 1]), std::min(v3[x - 2], v3[x + 2]));
}

// min(x, y + k) for x of the signed range and small k >= 0, without
// overflow: where y + k would pass the top, x is the smaller anyway.
inline int16_t minPlus(int16_t x, int16_t y, int16_t k)
{
    const int16_t held = std::min(y, static_cast<int16_t>(32767 - k));
    return std::min(x, static_cast<int16_t>(held + k));
}

// One row of the radius-3 ball pass: 3 + min(pixel - height) over the 29
// offsets. The heights are 3 at the centre, 2 on the rest of the 21-pixel
// disk, 1 at (+-2, +-2) and 0 at (0, +-3) and (+-3, 0), so the value is
// min(centre, disk + 1, corners + 2, axis ends + 3). The disk holds the
// centre, so min(centre, disk + 1) is disk + 1 where the disk is below the
// centre and the centre otherwise.
__attribute__((noinline)) void ball3Row(const int16_t* __restrict centre, int32_t cols, int32_t x0, int32_t x1, int16_t* scratch,
              uint16_t* __restrict out)
{
    int16_t* __restrict v3 = scratch;
    int16_t* __restrict v5 = scratch + cols;
    int16_t* __restrict disk = scratch + 2 * static_cast<ptrdiff_t>(cols);
    disk21Minimum(centre, cols, x0, x1, v3, v5, disk);
    const int16_t* __restrict up3 = centre - 3 * static_cast<ptrdiff_t>(cols);
    const int16_t* __restrict up2 = centre - 2 * static_cast<ptrdiff_t>(cols);
    const int16_t* __restrict down2 = centre + 2 * static_cast<ptrdiff_t>(cols);
    const int16_t* __restrict down3 = centre + 3 * static_cast<ptrdiff_t>(cols);
    for (int32_t x = x0; x <= x1; ++x) {
        const int16_t corners = std::min(std::min(up2[x - 2], up2[x + 2]), std::min(down2[x - 2], down2[x + 2]));
        const int16_t ends = std::min(std::min(up3[x], down3[x]), std::min(centre[x - 3], centre[x + 3]));
        const int16_t d = disk[x];
        const int16_t near = static_cast<int16_t>(d + (d < centre[x] ? 1 : 0));
        out[x] = pixelFromSigned(minPlus(minPlus(near, corners, 2), ends, 3));
    }
}

// One row of the flat 21-pixel disk pass (bias 0): the disk minimum.
__attribute__((noinline)) void disk21Row(const int16_t* __restrict centre, int32_t cols, int32_t x0, int32_t x1, int16_t* scratch,
               uint16_t* __restrict out)
{
    int16_t* disk = scratch + 2 * static_cast<ptrdiff_t>(cols);
    disk21Minimum(centre, cols, x0, x1, scratch, scratch + cols, disk);
    for (int32_t x = x0; x <= x1; ++x)
        out[x] = pixelFromSigned(disk[x]);
}

// The small-ball passes work in place; this is the part they share. The frame
// of m rows and columns is refilled from inside by a mirror before each pass.
class PassRunner
{
public:
    PassRunner(uint16_t* data, int32_t rows, int32_t cols, int32_t margin)
        : mData(data), mRows(rows), mCols(cols), mMargin(margin)
    {
    }

    uint16_t* row(int32_t y) const { return mData + static_cast<size_t>(y) * mCols; }

    // Rows m - k <- m + 1 + k and rows - 1 - m + k <- rows - 2 - m - k for
    // k = 0..m, then in every row the same for m columns on each side.
    void copyBorder()
    {
        const int32_t m = mMargin;
        for (int32_t k = 0; k <= m; ++k) {
            std::memcpy(row(m - k), row(m + 1 + k), sizeof(uint16_t) * mCols);
            std::memcpy(row(mRows - 1 - m + k), row(mRows - 2 - m - k), sizeof(uint16_t) * mCols);
        }
        for (int32_t y = 0; y < mRows; ++y) {
            uint16_t* line = row(y);
            for (int32_t k = 0; k < m; ++k) {
                line[m - 1 - k] = line[m + k];
                line[mCols - m + k] = line[mCols - m - 2 - k];
            }
        }
    }

    // The two small structuring elements the passes use.
    enum class Element {
        // The ball of radius 3 (29 offsets, heights floor(sqrt(9 - d^2))), bias 3.
        Ball3,
        // The 5 x 5 square without its corners (21 offsets), all heights 0, bias 0.
        Disk21,
    };

    // Every inner pixel becomes bias + min over the offsets of (pixel at the
    // offset - height); the frame becomes 0. Rows go in steps: the input rows
    // a step reads are copied first, then its rows are shared among the
    // threads, each row computed the same way whatever thread does it.
    void minimumPass(Element element)
    {
        const int32_t m = mMargin, first = m, end = mRows - m;
        const int32_t x0 = m, x1 = mCols - 1 - m;
        for (int32_t stepFirst = first; stepFirst < end; stepFirst += kStepRows) {
            const int32_t stepEnd = std::min(stepFirst + kStepRows, end);
            const size_t copied = static_cast<size_t>(stepEnd - stepFirst + 2 * m) * mCols;
            if (mCopy.size() < copied)
                mCopy.resize(copied);
            const int32_t copiedRows = stepEnd - stepFirst + 2 * m;
            parallelRows(copiedRows, 32, [&](int32_t firstRow, int32_t endRow) {
                toSigned(row(stepFirst - m + firstRow), mCopy.data() + static_cast<size_t>(firstRow) * mCols,
                         static_cast<size_t>(endRow - firstRow) * mCols);
            });
            parallelRows(stepEnd - stepFirst, 8, [&](int32_t firstRow, int32_t endRow) {
                std::vector<int16_t> scratch(3 * static_cast<size_t>(mCols));
                for (int32_t y = stepFirst + firstRow; y < stepFirst + endRow; ++y) {
                    const int16_t* centre = mCopy.data() + static_cast<size_t>(y - (stepFirst - m)) * mCols;
                    uint16_t* out = row(y);
                    if (element == Element::Ball3)
                        ball3Row(centre, mCols, x0, x1, scratch.data(), out);
                    else
                        disk21Row(centre, mCols, x0, x1, scratch.data(), out);
                    std::fill(out, out + x0, uint16_t{0});
                    std::fill(out + x1 + 1, out + mCols, uint16_t{0});
                }
            });
        }
        for (int32_t k = 0; k < m; ++k) {
            std::fill(row(k), row(k) + mCols, uint16_t{0});
            std::fill(row(mRows - 1 - k), row(mRows - 1 - k) + mCols, uint16_t{0});
        }
    }

    // Whether borderedPass can stand for copyBorder and minimumPass: the
    // mirrored frames must not reach each other.
    bool canFuse() const { return mRows >= 4 * mMargin + 4 && mCols >= 4 * mMargin + 4; }

    // copyBorder() then minimumPass(element) in one parallel step, with the
    // same result. minimumPass goes in steps of kStepRows rows, and a step
    // reads the m rows above it as the step before has written them; every
    // other row it reads as copyBorder() left it. Here inner rows are cut
    // into one block per thread. A block reads its own rows before it
    // overwrites them, through the mirror, so the frame is never written; the
    // m rows above and below it, which its neighbours overwrite, it reads
    // from copies taken before the step (for a block that starts a step, the
    // rows above are computed again from copies). Block starts keep m rows
    // away from step starts, so no block waits for another. The frame is left
    // as it is; copyBorder() after the last pass fills it.
    void borderedPass(Element element)
    {
        const int32_t m = mMargin, first = m, end = mRows - m, inner = end - first;
        const size_t cols = static_cast<size_t>(mCols);
        const int32_t blocks = std::max(1, std::min(analysisThreadLimit(), inner / lightPassRows(mCols, kBlockRows)));
        std::vector<int32_t> starts(static_cast<size_t>(blocks) + 1, end);
        for (int32_t b = 0; b < blocks; ++b) {
            int32_t a = first + static_cast<int32_t>(static_cast<int64_t>(inner) * b / blocks);
            const int32_t stepStart = first + (a - first) / kStepRows * kStepRows;
            if (a - stepStart < m)
                a = stepStart;
            else if (stepStart + kStepRows - a < m && stepStart + kStepRows < end)
                a = stepStart + kStepRows;
            starts[static_cast<size_t>(b)] = a;
        }
        auto isStepStart = [&](int32_t y) { return (y - first) % kStepRows == 0; };

        // The copies, before any row is written.
        const size_t haloSize = static_cast<size_t>(m) * cols;
        mTop.resize(static_cast<size_t>(blocks) * haloSize);
        mBottom.resize(static_cast<size_t>(blocks) * haloSize);
        mLastInner.resize(cols);
        borderedRow(end - 1, mLastInner.data());
        std::vector<int16_t> around(3 * haloSize);
        std::vector<int16_t> scratch(3 * cols);
        std::vector<uint16_t> line(cols);
        for (int32_t b = 0; b < blocks; ++b) {
            const int32_t a = starts[static_cast<size_t>(b)], e = starts[static_cast<size_t>(b) + 1];
            int16_t* top = mTop.data() + static_cast<size_t>(b) * haloSize;
            int16_t* bottom = mBottom.data() + static_cast<size_t>(b) * haloSize;
            for (int32_t j = 0; j < m; ++j)
                borderedRow(e + j, bottom + j * cols);
            if (a > first && isStepStart(a)) {
                // The last m rows of the step before, as that step writes them.
                for (int32_t i = 0; i < 3 * m; ++i)
                    borderedRow(a - 2 * m + i, around.data() + i * cols);
                for (int32_t j = 0; j < m; ++j) {
                    passRow(element, around.data() + (m + j) * cols, scratch.data(), line.data());
                    toSigned(line.data(), top + j * cols, cols);
                }
            } else {
                for (int32_t j = 0; j < m; ++j)
                    borderedRow(a - m + j, top + j * cols);
            }
        }

        // Each block's rows of copies stay from pass to pass: fresh memory
        // of that size would be paged in again for every pass.
        if (mBlockRows.size() < static_cast<size_t>(blocks))
            mBlockRows.resize(static_cast<size_t>(blocks));
        parallelRows(blocks, 1, [&](int32_t firstBlock, int32_t endBlock) {
            std::vector<int16_t> own(3 * cols);
            for (int32_t b = firstBlock; b < endBlock; ++b) {
                std::vector<int16_t>& rows = mBlockRows[static_cast<size_t>(b)];
                rows.resize(static_cast<size_t>(kStepRows + 2 * m) * cols);
                const int32_t a = starts[static_cast<size_t>(b)], e = starts[static_cast<size_t>(b) + 1];
                const int16_t* top = mTop.data() + static_cast<size_t>(b) * haloSize;
                const int16_t* bottom = mBottom.data() + static_cast<size_t>(b) * haloSize;
                // Segments: the block's rows in each step.
                for (int32_t s = a; s < e;) {
                    const int32_t t = std::min(e, first + ((s - first) / kStepRows + 1) * kStepRows);
                    // Buffer row i holds input row s - m + i.
                    for (int32_t j = 0; j < m; ++j) {
                        int16_t* to = rows.data() + j * cols;
                        if (s == a)
                            std::memcpy(to, top + j * cols, cols * sizeof(int16_t));
                        else
                            toSigned(row(s - m + j), to, cols); // written by the step before
                    }
                    for (int32_t y = s; y < t + m; ++y) {
                        int16_t* to = rows.data() + static_cast<size_t>(y - s + m) * cols;
                        if (y >= e)
                            std::memcpy(to, bottom + static_cast<size_t>(y - e) * cols, cols * sizeof(int16_t));
                        else if (y == end - 1)
                            std::memcpy(to, mLastInner.data(), cols * sizeof(int16_t));
                        else
                            borderedRow(y, to);
                    }
                    for (int32_t y = s; y < t; ++y)
                        passRow(element, rows.data() + static_cast<size_t>(y - s + m) * cols, own.data(), row(y));
                    s = t;
                }
            }
        });
    }

private:
    // Rows per step: a few hundred rows of copies, never a second image.
    static constexpr int32_t kStepRows = 256;
    // The fewest inner rows a thread takes in borderedPass.
    static constexpr int32_t kBlockRows = 64;

    // One output row of a pass from its centre input row (rows cols apart):
    // the inner columns computed, the frame columns 0.
    void passRow(Element element, const int16_t* centre, int16_t* scratch, uint16_t* out) const
    {
        const int32_t m = mMargin;
        if (element == Element::Ball3)
            ball3Row(centre, mCols, m, mCols - 1 - m, scratch, out);
        else
            disk21Row(centre, mCols, m, mCols - 1 - m, scratch, out);
        std::fill(out, out + m, uint16_t{0});
        std::fill(out + mCols - m, out + mCols, uint16_t{0});
    }

    // Row y of the image as copyBorder() would leave it, as signed values:
    // the frame's rows and columns mirror the inner ones.
    void borderedRow(int32_t y, int16_t* to) const
    {
        const int32_t m = mMargin;
        int32_t source = y;
        if (y <= m)
            source = 2 * m + 1 - y;
        else if (y >= mRows - 1 - m)
            source = 2 * mRows - 3 - 2 * m - y;
        const uint16_t* from = row(source);
        toSigned(from + m, to + m, static_cast<size_t>(mCols - 2 * m));
        for (int32_t x = 0; x < m; ++x) {
            to[x] = to[2 * m - 1 - x];
            to[mCols - m + x] = to[2 * mCols - 2 * m - 2 - (mCols - m + x)];
        }
    }

    uint16_t* mData;
    int32_t mRows;
    int32_t mCols;
    int32_t mMargin;
    std::vector<int16_t> mCopy;
    std::vector<int16_t> mTop;
    std::vector<int16_t> mBottom;
    std::vector<int16_t> mLastInner;
    std::vector<std::vector<int16_t>> mBlockRows;
};

// The passes with the mirrored frame between them and after the last,
// progress reported before each pass.
template <class Progress>
void runPasses(PassRunner& runner, PassRunner::Element element, int32_t passes, Progress progress)
{
    const bool fuse = runner.canFuse();
    for (int32_t pass = 0; pass < passes; ++pass) {
        if (!fuse)
            runner.copyBorder();
        progress(static_cast<double>(pass + 1) / passes);
        if (fuse)
            runner.borderedPass(element);
        else
            runner.minimumPass(element);
    }
    runner.copyBorder();
}

} // namespace

void BackgroundImageFilter::mFastRollerBall(int32_t radius)
{
    try {
        const int32_t passes = std::max(3, std::min(radius, 200)) / 3;
        const wchar_t* label = progressLabel;
        mMedian(1, L"Filtering");
        progressLabel = label;
        mStartProgress();
        PassRunner runner(data, static_cast<int32_t>(rows), static_cast<int32_t>(cols), 3);
        runPasses(runner, PassRunner::Element::Ball3, passes, [this](double f) { mSetProgress(f); });
        mEndProgress();
    } catch (...) {
        throw Exception(L"failure in dynamic allocation in mFastRollerBall() in DovraImageFilter");
    }
}

void BackgroundImageFilter::mRollerBall(int32_t radius)
{
    try {
        int32_t diameter = std::max(3, std::min(radius, 200));
        if (diameter % 2 == 0)
            ++diameter;
        const int32_t r = (diameter - 1) / 2;
        const int64_t r2 = int64_t{r} * r;
        const std::vector<BallOffset> ball = ballOffsets(r, r2, r2);

        const int32_t h = static_cast<int32_t>(rows), w = static_cast<int32_t>(cols);
        const int32_t pw = w + 2 * r, ph = h + 2 * r;
        std::vector<int32_t> padded(static_cast<size_t>(pw) * static_cast<size_t>(ph));
        auto prow = [&](int32_t y) { return padded.data() + static_cast<size_t>(y + r) * pw + r; };
        for (int32_t y = 0; y < h; ++y)
            std::copy(data + static_cast<size_t>(y) * w, data + static_cast<size_t>(y + 1) * w, prow(y));

        // Margins mirror the image about its edge pixels: first the margin
        // rows over the image's columns, then the margin columns of every row.
        auto mirror = [&]() {
            for (int32_t k = 0; k < r; ++k) {
                std::copy(prow(reflect(1 + k, h)), prow(reflect(1 + k, h)) + w, prow(-1 - k));
                std::copy(prow(reflect(h - 2 - k, h)), prow(reflect(h - 2 - k, h)) + w, prow(h + k));
            }
            for (int32_t y = -r; y < h + r; ++y) {
                int32_t* line = prow(y);
                for (int32_t k = 0; k < r; ++k) {
                    line[-1 - k] = line[reflect(1 + k, w)];
                    line[w + k] = line[reflect(w - 2 - k, w)];
                }
            }
        };
        mirror();
        // The edge pixels are often unlike their neighbours (frame, glare);
        // they are replaced by the mean of the pixels on either side.
        for (int32_t x = -r; x < w + r; ++x) {
            prow(0)[x] = (prow(-1)[x] + prow(1)[x]) / 2;
            prow(h - 1)[x] = (prow(h - 2)[x] + prow(h)[x]) / 2;
        }
        for (int32_t y = -r; y < h + r; ++y) {
            int32_t* line = prow(y);
            line[0] = (line[-1] + line[1]) / 2;
            line[w - 1] = (line[w - 2] + line[w]) / 2;
        }
        mirror();

        mStartProgress();
        const int32_t blockRows = 3 * r + 2;
        const int32_t blocks = (h + blockRows - 1) / blockRows;
        // Progress is reported at the start of every block of rows, from this
        // thread, before the step that holds it; the step's rows are shared
        // among the threads. Each row reads the padded copy only.
        const int32_t stepRows = blockRows * std::max(1, 256 / blockRows);
        for (int32_t stepFirst = 0; stepFirst < h; stepFirst += stepRows) {
            const int32_t stepEnd = std::min(h, stepFirst + stepRows);
            for (int32_t y = stepFirst; y < stepEnd; y += blockRows)
                mSetProgress(static_cast<double>(y / blockRows) / blocks);
            parallelRows(stepEnd - stepFirst, 4, [&](int32_t firstRow, int32_t endRow) {
                std::vector<int32_t> low(static_cast<size_t>(w));
                for (int32_t y = stepFirst + firstRow; y < stepFirst + endRow; ++y)
                    rollerBallRow(prow(y), pw, ball, w, r, low.data(), data + static_cast<size_t>(y) * w);
            });
        }
        mEndProgress();
    } catch (...) {
        throw Exception(L"failure in dynamic allocation in mRollerBall() in DovraImageFilter");
    }
}

void BackgroundImageFilter::mMinimum2RCircle(int32_t radius)
{
    try {
        // Each pass spreads the minimum by two pixels: after rows + columns
        // passes nothing changes any more, so larger radii stop there.
        const int32_t passes = static_cast<int32_t>(std::min<int64_t>(radius / 2, int64_t{rows} + cols));
        mMedian(1, L"Progress of Median");
        mStartProgress();
        PassRunner runner(data, static_cast<int32_t>(rows), static_cast<int32_t>(cols), 2);
        runPasses(runner, PassRunner::Element::Disk21, passes, [this](double f) { mSetProgress(f); });
        mEndProgress();
    } catch (...) {
        throw Exception(L"failure in dynamic allocation in mMinimum2RCircle() in DovraImageFilter");
    }
}

} // namespace OstrelNative
