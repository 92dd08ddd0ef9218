// Synthetic gel images for the lane-detection tests and benchmarks: a dark
// field around a gel, lanes with a faint body, Gaussian bands, noise from a
// seed, and optionally a gel covering only part of the image, smiling bands
// and a slight rotation. The generator also reports where it put the lanes,
// so tests can compare what a detector finds with the truth.
#pragma once

#include "Image/RawImage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace LumistoTest {

struct SyntheticGelOptions
{
    int32_t width = 800;
    int32_t height = 600;
    uint32_t seed = 1;

    // The gel in image pixels before rotation; an empty rectangle (the
    // default) makes the gel fill the image.
    OstrelNative::PixelRect gel{0, -1, -1, 0};
    float outsideLevel = 600.0f;   // the field around the gel
    float backgroundLevel = 4000.0f;

    int laneCount = 8;
    float laneWidth = 60.0f;          // for every lane unless laneWidths is given
    std::vector<float> laneWidths;    // one per lane
    float laneSpacing = 90.0f;        // centre to centre unless laneSpacings is given
    std::vector<float> laneSpacings;  // laneCount - 1 entries
    float laneBody = 700.0f;          // the faint level of a lane between bands

    int bandsPerLane = 6;
    std::vector<float> bandRows;      // when given, every lane has its bands at these rows
    float bandSigma = 3.0f;           // vertical spread of a band in pixels
    float bandHeight = 24000.0f;      // the strongest band above the lane
    float noiseSigma = 120.0f;

    // How far bands at the gel's middle run below those at its edges.
    float smile = 0.0f;
    // Rotation of the whole gel about its centre, clockwise in degrees (y down).
    float rotationDegrees = 0.0f;
};

struct SyntheticGel
{
    std::unique_ptr<OstrelNative::RawImage> image;
    OstrelNative::PixelRect gel;     // before rotation
    std::vector<float> laneCentres;  // x of each lane's centre before rotation
    std::vector<float> laneWidths;
    std::vector<std::vector<float>> bandRows; // per lane, before smile and rotation
    float rotationRadians = 0.0f;

    // The image x of lane i's centre line at image row y.
    float laneCentreAt(std::size_t lane, float y) const
    {
        const float cx = 0.5f * (gel.left + gel.right), cy = 0.5f * (gel.top + gel.bottom);
        const float c = std::cos(rotationRadians), s = std::sin(rotationRadians);
        const float u = laneCentres[lane] - cx;
        // Image point of gel point (u, v): x = cx + u c - v s, y = cy + u s + v c.
        const float v = (y - cy - u * s) / c;
        return cx + u * c - v * s;
    }
};

inline SyntheticGel makeSyntheticGel(const SyntheticGelOptions& o)
{
    SyntheticGel g;
    g.image = OstrelNative::createRawImage(OstrelNative::ImageSize{o.width, o.height}, 65535);
    g.gel = o.gel.isEmpty() ? OstrelNative::PixelRect{0, o.height - 1, o.width - 1, 0} : o.gel;
    g.rotationRadians = o.rotationDegrees * 3.14159265358979f / 180.0f;

    // Lane positions: widths and spacings, the whole set centred in the gel.
    const int n = std::max(0, o.laneCount);
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i)
        g.laneWidths.push_back(i < o.laneWidths.size() ? o.laneWidths[i] : o.laneWidth);
    float span = 0.0f;
    std::vector<float> offsets{0.0f};
    for (int i = 1; i < n; ++i) {
        const std::size_t k = static_cast<std::size_t>(i - 1);
        span += k < o.laneSpacings.size() ? o.laneSpacings[k] : o.laneSpacing;
        offsets.push_back(span);
    }
    const float gelCx = 0.5f * (g.gel.left + g.gel.right), gelCy = 0.5f * (g.gel.top + g.gel.bottom);
    for (int i = 0; i < n; ++i)
        g.laneCentres.push_back(gelCx - 0.5f * span + offsets[static_cast<std::size_t>(i)]);

    std::mt19937 random(o.seed);
    auto uniform = [&random](float lo, float hi) {
        return lo + (hi - lo) * static_cast<float>(random() >> 8) / static_cast<float>(1u << 24);
    };

    // Bands: rows spread down the lane, never closer than four spreads, with
    // strengths between 35 % and 100 % of the strongest.
    const float gelH = static_cast<float>(g.gel.bottom - g.gel.top);
    const float laneTop = g.gel.top + 0.04f * gelH, laneBottom = g.gel.bottom - 0.04f * gelH;
    std::vector<std::vector<float>> strengths(static_cast<std::size_t>(n));
    g.bandRows.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        std::vector<float>& rows = g.bandRows[static_cast<std::size_t>(i)];
        if (!o.bandRows.empty())
            rows = o.bandRows;
        for (int tries = 0; o.bandRows.empty() && static_cast<int>(rows.size()) < o.bandsPerLane && tries < 1000;
             ++tries) {
            const float r = uniform(g.gel.top + 0.1f * gelH, g.gel.bottom - 0.08f * gelH);
            bool clear = true;
            for (float other : rows)
                clear = clear && std::fabs(other - r) >= 4.0f * o.bandSigma + 6.0f;
            if (clear)
                rows.push_back(r);
        }
        std::sort(rows.begin(), rows.end());
        for (std::size_t b = 0; b < rows.size(); ++b)
            strengths[static_cast<std::size_t>(i)].push_back(uniform(0.35f, 1.0f) * o.bandHeight);
    }

    // Noise: Box-Muller over the seeded generator, the same on every library.
    bool haveSpare = false;
    float spare = 0.0f;
    auto gaussian = [&]() {
        if (haveSpare) {
            haveSpare = false;
            return spare;
        }
        const float u1 = std::max(uniform(0.0f, 1.0f), 1e-7f), u2 = uniform(0.0f, 1.0f);
        const float m = std::sqrt(-2.0f * std::log(u1));
        spare = m * std::sin(6.2831853f * u2);
        haveSpare = true;
        return m * std::cos(6.2831853f * u2);
    };

    const float c = std::cos(g.rotationRadians), s = std::sin(g.rotationRadians);
    const float halfGelW = std::max(1.0f, 0.5f * (g.gel.right - g.gel.left));
    const float reach = 4.0f * o.bandSigma;
    OstrelNative::RawImageClaim claim(*g.image);
    for (int32_t y = 0; y < o.height; ++y) {
        uint16_t* row = claim.row(y);
        for (int32_t x = 0; x < o.width; ++x) {
            // Gel coordinates of the pixel: the rotation undone.
            const float dx = x - gelCx, dy = y - gelCy;
            const float u = gelCx + dx * c + dy * s;
            const float v = gelCy - dx * s + dy * c;
            float value = o.outsideLevel;
            if (u >= g.gel.left && u <= g.gel.right && v >= g.gel.top && v <= g.gel.bottom) {
                value = o.backgroundLevel;
                for (int i = 0; i < n; ++i) {
                    const std::size_t li = static_cast<std::size_t>(i);
                    const float half = 0.5f * g.laneWidths[li];
                    const float across = half - std::fabs(u - g.laneCentres[li]);
                    if (across <= -1.0f)
                        continue;
                    // Soft lane edges, two pixels wide.
                    const float p = std::min(1.0f, (across + 1.0f) / 2.0f);
                    if (v >= laneTop && v <= laneBottom)
                        value += o.laneBody * p;
                    const float t = (u - gelCx) / halfGelW;
                    const float shift = o.smile * (1.0f - t * t);
                    const std::vector<float>& rows = g.bandRows[li];
                    for (std::size_t b = 0; b < rows.size(); ++b) {
                        const float d = v - rows[b] - shift;
                        if (std::fabs(d) < reach)
                            value += p * strengths[li][b] * std::exp(-d * d / (2.0f * o.bandSigma * o.bandSigma));
                    }
                }
            }
            value += o.noiseSigma * gaussian();
            row[x] = static_cast<uint16_t>(std::min(65535.0f, std::max(0.0f, value)) + 0.5f);
        }
    }
    return g;
}

} // namespace LumistoTest
