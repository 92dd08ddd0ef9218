/*
 * Turns an 8-bit grey image into an edge map in which edges are 0 and everything else is 255. The
 * image is blurred and scaled up into 16-bit values, differentiated in both directions, reduced to
 * a gradient magnitude, thinned to ridge pixels, and finally traced from strong pixels into
 * connected weaker ones. The steps share no state: each returns or fills row-major buffers of the
 * image's size, and the next step relies on their values staying within 16 bits. An image without
 * pixels ends before the first step and gives an empty map.
 */
#include "bench/CannyEdgeDetector.h"

#include "saving/GuardedSaveFile.h"
#include "saving/SaveTexts.h"
#include "system/Exception.h"

#include <QString>
#include <QtEndian>

#include <cmath>
#include <new>

namespace {

// The edge value 0 is also what the thinning step leaves on its unscanned frame, so a pixel counts
// as an edge only after tracing has written it.
constexpr uint8_t kEdge = 0;
constexpr uint8_t kCandidate = 128;
constexpr uint8_t kNoEdge = 255;
// The scale keeps precision when the blurred image is rounded to integers, and it is close to the
// limit. White becomes 255 * 90 = 22950, and the largest gradient, 22950 in both directions, has
// magnitude 32456, just under the 16-bit limit of 32767. A boost of 91 could reach 32817.
constexpr float kBoost = 90.0f;
// One bin for each non-negative 16-bit magnitude, so a magnitude indexes the histogram directly.
constexpr int kHistogramSize = 32768;

// Runs an allocating step; running out of memory becomes the step's message.
template <class F>
auto allocating(const char* message, F&& step) -> decltype(step())
{
    try {
        return step();
    } catch (const std::bad_alloc&) {
        throw OstrelNative::Exception(QString::fromLatin1(message));
    }
}

// Both factors are widened before multiplying, since 50000 by 50000 pixels would overflow a 32-bit
// int. It also serves as the offset of a row's first pixel, with the row number as first argument.
std::size_t pixelCount(int rows, int cols)
{
    return static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
}

} // namespace

namespace Canny {

// The window reaches 2.5 sigma to both sides, rounded up, and has an odd length so that it has a
// middle: sigma 1 gives 3 + 1 + 3 = 7 weights. Sigma must be above zero because it is a divisor.
// Dividing by the sum makes the weights add up to 1.
std::vector<float> buildGaussianKernel(float sigma)
{
    const int windowSize = 1 + 2 * static_cast<int>(std::ceil(2.5f * sigma));
    const int center = windowSize / 2;
    std::vector<float> kernel = allocating("Error callocing the gaussian kernel array.",
                                           [&] { return std::vector<float>(static_cast<std::size_t>(windowSize)); });
    float sum = 0.0f;
    for (int i = 0; i < windowSize; ++i) {
        const float x = static_cast<float>(i - center);
        const float v = std::pow(2.71828f, -0.5f * x * x / (sigma * sigma)) / (sigma * std::sqrt(6.2831853f));
        kernel[static_cast<std::size_t>(i)] = v;
        sum += v;
    }
    for (float& v : kernel)
        v /= sum;
    return kernel;
}

std::vector<int16_t> smoothGaussian(const uint8_t* image, int rows, int cols, float sigma)
{
    const std::vector<float> kernel = buildGaussianKernel(sigma);
    const int center = static_cast<int>(kernel.size()) / 2;
    std::vector<float> blurred = allocating("Error allocating the buffer image.",
                                            [&] { return std::vector<float>(pixelCount(rows, cols)); });
    for (int r = 0; r < rows; ++r) {
        const uint8_t* in = image + static_cast<std::ptrdiff_t>(r) * cols;
        float* out = blurred.data() + static_cast<std::ptrdiff_t>(r) * cols;
        for (int c = 0; c < cols; ++c) {
            float dot = 0.0f, sum = 0.0f;
            for (int k = -center; k <= center; ++k) {
                // Near the border part of the window falls outside the image. Those weights are
                // left out of both sums, and dividing by the weight actually used keeps the border
                // from turning darker.
                if (c + k >= 0 && c + k < cols) {
                    dot += static_cast<float>(in[c + k]) * kernel[static_cast<std::size_t>(center + k)];
                    sum += kernel[static_cast<std::size_t>(center + k)];
                }
            }
            out[c] = dot / sum;
        }
    }
    std::vector<int16_t> smoothed = allocating("Error allocating the smoothed image.",
                                               [&] { return std::vector<int16_t>(pixelCount(rows, cols)); });
    // The vertical pass runs along rows, so that a large image is read in
    // order; each pixel still sums its column in the same order.
    std::vector<float> dot(static_cast<std::size_t>(cols));
    for (int r = 0; r < rows; ++r) {
        std::fill(dot.begin(), dot.end(), 0.0f);
        float sum = 0.0f;
        for (int k = -center; k <= center; ++k) {
            if (r + k < 0 || r + k >= rows)
                continue;
            const float weight = kernel[static_cast<std::size_t>(center + k)];
            const float* in = blurred.data() + pixelCount(r + k, cols);
            for (int c = 0; c < cols; ++c)
                dot[static_cast<std::size_t>(c)] += in[c] * weight;
            sum += weight;
        }
        int16_t* out = smoothed.data() + pixelCount(r, cols);
        for (int c = 0; c < cols; ++c)
            out[c] = static_cast<int16_t>(dot[static_cast<std::size_t>(c)] * kBoost / sum + 0.5f);
    }
    return smoothed;
}

// Interior pixels get the difference of their two neighbours, while border pixels get the step to
// their single neighbour, which spans half the distance. dx is positive where the image brightens
// to the right, dy where it brightens downward. A dimension of one pixel leaves its derivative at
// 0.
void differentiateXY(const std::vector<int16_t>& s, int rows, int cols, std::vector<int16_t>& dx,
                     std::vector<int16_t>& dy)
{
    allocating("Error allocating the delta_x image.", [&] {
        dx.assign(pixelCount(rows, cols), 0);
        dy.assign(pixelCount(rows, cols), 0);
        return 0;
    });
    if (cols > 1) {
        for (int r = 0; r < rows; ++r) {
            const std::size_t p = pixelCount(r, cols);
            dx[p] = static_cast<int16_t>(s[p + 1] - s[p]);
            for (int c = 1; c < cols - 1; ++c)
                dx[p + c] = static_cast<int16_t>(s[p + c + 1] - s[p + c - 1]);
            dx[p + cols - 1] = static_cast<int16_t>(s[p + cols - 1] - s[p + cols - 2]);
        }
    }
    if (rows > 1) {
        for (int r = 0; r < rows; ++r) {
            const int above = r == 0 ? 0 : r - 1;
            const int below = r == rows - 1 ? rows - 1 : r + 1;
            const int16_t* up = s.data() + pixelCount(above, cols);
            const int16_t* down = s.data() + pixelCount(below, cols);
            int16_t* out = dy.data() + pixelCount(r, cols);
            for (int c = 0; c < cols; ++c)
                out[c] = static_cast<int16_t>(down[c] - up[c]);
        }
    }
}

// Gives angles from 0 to two pi, and 0 for a flat pixel. An xSign of 1 negates dx and a ySign of
// -1 negates dy; other values leave them alone. With both at -1, dx = -3 and dy = 3 become x = -3
// and y = -3, which is pi plus a quarter of pi.
std::vector<float> gradientDirections(const std::vector<int16_t>& dx, const std::vector<int16_t>& dy, int xSign,
                                      int ySign)
{
    std::vector<float> directions = allocating("Error allocating the gradient direction image.",
                                               [&] { return std::vector<float>(dx.size()); });
    const double pi = 3.14159265358979323846;
    for (std::size_t i = 0; i < dx.size(); ++i) {
        const double x = xSign == 1 ? -dx[i] : dx[i];
        const double y = ySign == -1 ? -dy[i] : dy[i];
        double angle = 0.0;
        if (x != 0.0 || y != 0.0) {
            // The angle is found in the first quadrant from absolute values and then moved by the
            // signs. A zero x is set apart because it would be a divisor.
            const double a = x == 0.0 ? pi / 2.0 : std::atan(std::fabs(y) / std::fabs(x));
            if (x >= 0 && y >= 0)
                angle = a;
            else if (x >= 0)
                angle = 2.0 * pi - a;
            else if (y >= 0)
                angle = pi - a;
            else
                angle = pi + a;
        }
        directions[i] = static_cast<float>(angle);
    }
    return directions;
}

// The rounded result is 0 exactly when both derivatives are 0, which the thinning step uses to
// skip flat pixels.
std::vector<int16_t> gradientMagnitude(const std::vector<int16_t>& dx, const std::vector<int16_t>& dy)
{
    std::vector<int16_t> magnitude = allocating("Error allocating the magnitude image.",
                                                [&] { return std::vector<int16_t>(dx.size()); });
    for (std::size_t i = 0; i < dx.size(); ++i) {
        const float x = dx[i], y = dy[i];
        magnitude[i] = static_cast<int16_t>(std::sqrt(x * x + y * y) + 0.5f);
    }
    return magnitude;
}

std::vector<uint8_t> suppressNonMaxima(const std::vector<int16_t>& mag, const std::vector<int16_t>& gradX,
                                       const std::vector<int16_t>& gradY, int rows, int cols)
{
    std::vector<uint8_t> result = allocating("Error allocating the nms image.",
                                             [&] { return std::vector<uint8_t>(pixelCount(rows, cols), 0); });
    // The outer frame is 0; so are the last two rows and columns, which the scan leaves alone.
    for (int r = 1; r < rows - 2; ++r) {
        for (int c = 1; c < cols - 2; ++c) {
            const std::size_t p = pixelCount(r, cols) + static_cast<std::size_t>(c);
            const float m = mag[p];
            // Flat pixels are settled before the divisions by m below.
            if (mag[p] == 0) {
                result[p] = kNoEdge;
                continue;
            }
            const int gx = gradX[p], gy = gradY[p];
            const float xp = -gx / m, yp = gy / m;
            const float N = mag[p - cols], S = mag[p + cols], W = mag[p - 1], E = mag[p + 1];
            const float NW = mag[p - cols - 1], NE = mag[p - cols + 1], SW = mag[p + cols - 1], SE = mag[p + cols + 1];
            // The gradient rarely points straight at a neighbour, so the magnitude on either side
            // is interpolated between the two nearest ones. The branches pick that pair by the
            // gradient's octant. d1 looks back against the gradient and d2 ahead along it; both
            // are scaled differences, positive where the interpolated magnitude exceeds m.
            float d1 = 0.0f, d2 = 0.0f;
            if (gx >= 0) {
                if (gy >= 0) {
                    if (gx >= gy) {
                        d1 = (m - W) * xp + (NW - W) * yp;
                        d2 = (m - E) * xp + (SE - E) * yp;
                    } else {
                        d1 = (N - NW) * xp + (N - m) * yp;
                        d2 = (S - SE) * xp + (S - m) * yp;
                    }
                } else {
                    if (gx >= -gy) {
                        d1 = (m - W) * xp + (W - SW) * yp;
                        d2 = (m - E) * xp + (E - NE) * yp;
                    } else {
                        d1 = (S - SW) * xp + (m - S) * yp;
                        d2 = (N - NE) * xp + (m - N) * yp;
                    }
                }
            } else {
                if (gy >= 0) {
                    if (-gx >= gy) {
                        d1 = (E - m) * xp + (NE - E) * yp;
                        d2 = (W - m) * xp + (SW - W) * yp;
                    } else {
                        d1 = (NE - N) * xp + (N - m) * yp;
                        d2 = (SW - S) * xp + (S - m) * yp;
                    }
                } else {
                    if (-gx > -gy) {
                        d1 = (E - m) * xp + (E - SE) * yp;
                        d2 = (W - m) * xp + (W - NW) * yp;
                    } else {
                        d1 = (SE - S) * xp + (m - S) * yp;
                        d2 = (NW - N) * xp + (m - N) * yp;
                    }
                }
            }
            // A tie is allowed behind but not ahead, so two equal neighbours yield a line one
            // pixel wide. With a gradient to the right and magnitudes 80, 100, 100, 60, the first
            // 100 has d2 = 0 and is dropped, while the second has d1 = 0 and d2 = -40 and stays.
            result[p] = (d1 > 0.0f || d2 >= 0.0f) ? kNoEdge : kCandidate;
        }
    }
    return result;
}

std::vector<uint8_t> traceHysteresis(const std::vector<int16_t>& mag, const std::vector<uint8_t>& suppressed,
                                     int rows, int cols, float lowRatio, float highRatio)
{
    std::vector<uint8_t> edge = allocating("Error allocating the edge image.",
                                           [&] { return std::vector<uint8_t>(pixelCount(rows, cols)); });
    // Testing for the candidate value alone turns the thinning step's zero frame into no edge;
    // copied as it is, that frame would read as edges.
    for (std::size_t i = 0; i < edge.size(); ++i)
        edge[i] = suppressed[i] == kCandidate ? kCandidate : kNoEdge;
    for (int r = 0; r < rows; ++r) {
        edge[pixelCount(r, cols)] = kNoEdge;
        edge[pixelCount(r, cols) + cols - 1] = kNoEdge;
    }
    for (int c = 0; c < cols; ++c) {
        edge[static_cast<std::size_t>(c)] = kNoEdge;
        edge[pixelCount(rows - 1, cols) + c] = kNoEdge;
    }

    std::vector<int64_t> histogram(kHistogramSize, 0);
    for (std::size_t i = 0; i < edge.size(); ++i) {
        if (edge[i] == kCandidate && mag[i] >= 0)
            ++histogram[static_cast<std::size_t>(mag[i])];
    }
    int64_t total = 0;
    int maxMagnitude = 0;
    for (int r = 1; r < kHistogramSize; ++r) {
        if (histogram[static_cast<std::size_t>(r)] != 0)
            maxMagnitude = r;
        total += histogram[static_cast<std::size_t>(r)];
    }
    // highRatio is a share of the candidates, not of the magnitude. With 1000 candidates and 0.75,
    // the threshold climbs from 1 until 750 candidates lie at or below it, but stops one short of
    // the largest magnitude.
    const auto highCount = static_cast<int64_t>(static_cast<double>(total) * highRatio + 0.5);
    int r = 1;
    int64_t count = histogram[1];
    while (r < maxMagnitude - 1 && count < highCount) {
        ++r;
        count += histogram[static_cast<std::size_t>(r)];
    }
    const int highThreshold = r;
    // The low threshold is a fraction of the high one: 200 with a ratio of 0.5 gives 100. A seed
    // may equal the high threshold, whereas a followed pixel must exceed the low one.
    const int lowThreshold = static_cast<int>(highThreshold * lowRatio + 0.5f);

    // Edges are followed with a stack of our own: a long edge of a large image
    // would otherwise nest one call per pixel.
    std::vector<std::size_t> pending;
    // The eight neighbours, counter-clockwise from the right.
    static const int kDr[8] = {0, -1, -1, -1, 0, 1, 1, 1};
    static const int kDc[8] = {1, 1, 0, -1, -1, -1, 0, 1};
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
            const std::size_t p = pixelCount(y, cols) + static_cast<std::size_t>(x);
            if (edge[p] != kCandidate || mag[p] < highThreshold)
                continue;
            edge[p] = kEdge;
            pending.push_back(p);
            while (!pending.empty()) {
                const std::size_t q = pending.back();
                pending.pop_back();
                const int qr = static_cast<int>(q / static_cast<std::size_t>(cols));
                const int qc = static_cast<int>(q % static_cast<std::size_t>(cols));
                // Pushed in reverse so that the first neighbour is followed first.
                for (int k = 7; k >= 0; --k) {
                    const int nr = qr + kDr[k], nc = qc + kDc[k];
                    if (nr < 0 || nr >= rows || nc < 0 || nc >= cols)
                        continue;
                    const std::size_t n = pixelCount(nr, cols) + static_cast<std::size_t>(nc);
                    if (edge[n] == kCandidate && mag[n] > lowThreshold) {
                        // Marking before pushing means no pixel enters the stack twice, which
                        // bounds the stack and ends the loop.
                        edge[n] = kEdge;
                        pending.push_back(n);
                    }
                }
            }
        }
    }
    // Candidates that no strong pixel led to are dropped here.
    for (uint8_t& v : edge) {
        if (v != kEdge)
            v = kNoEdge;
    }
    return edge;
}

} // namespace Canny

// edgeMap is cleared first and filled last, so it is empty after unusable input or when a step
// throws.
void detectCannyEdges(const uint8_t* image, int rows, int cols, float sigma, float lowRatio, float highRatio,
                      std::vector<uint8_t>& edgeMap, const char* directionFileName)
{
    edgeMap.clear();
    if (rows <= 0 || cols <= 0 || !image)
        return;
    const std::vector<int16_t> smoothed = Canny::smoothGaussian(image, rows, cols, sigma);
    std::vector<int16_t> dx, dy;
    Canny::differentiateXY(smoothed, rows, cols, dx, dy);
    // The directions are an extra output that plays no part in the edges. They are written row by
    // row as little-endian floats with no header, so a reader must know the image size. A failed
    // write throws before any edge is computed.
    if (directionFileName) {
        const std::vector<float> directions = Canny::gradientDirections(dx, dy, -1, -1);
        const QString name = QString::fromLocal8Bit(directionFileName);
        GuardedSaveFile file(name);
        QByteArray bytes(static_cast<int>(directions.size() * sizeof(float)), Qt::Uninitialized);
        for (std::size_t i = 0; i < directions.size(); ++i)
            qToLittleEndian(directions[i], bytes.data() + i * sizeof(float));
        if (!file.open(QIODevice::WriteOnly) || !writeToSaveFile(file, bytes) || !commitSaveFile(file))
            throw OstrelNative::Exception(
                withCause(QStringLiteral("Error opening the file %1 for writing.").arg(name), saveFileFailure(file)));
    }
    const std::vector<int16_t> magnitude = Canny::gradientMagnitude(dx, dy);
    const std::vector<uint8_t> suppressed = Canny::suppressNonMaxima(magnitude, dx, dy, rows, cols);
    edgeMap = Canny::traceHysteresis(magnitude, suppressed, rows, cols, lowRatio, highRatio);
}
