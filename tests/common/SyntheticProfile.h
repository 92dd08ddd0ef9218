// One-dimensional test profiles: a baseline plus Gaussian peaks of known
// centre, height and spread, with optional seeded noise, rounded and clamped
// to 16 bits.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace TestProfiles {

struct Peak
{
    double centre;
    double height;
    double sigma; // standard deviation in samples
};

inline std::vector<uint16_t> makeProfile(int count, const std::function<double(int)>& baseline,
                                         const std::vector<Peak>& peaks, double noise = 0.0, unsigned seed = 1)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> gauss(0.0, noise > 0.0 ? noise : 1.0);
    std::vector<uint16_t> v(static_cast<size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        double y = baseline(i);
        for (const Peak& p : peaks)
            y += p.height * std::exp(-0.5 * (i - p.centre) * (i - p.centre) / (p.sigma * p.sigma));
        if (noise > 0.0)
            y += gauss(rng);
        v[static_cast<size_t>(i)] = static_cast<uint16_t>(std::clamp(std::round(y), 0.0, 65535.0));
    }
    return v;
}

inline std::vector<uint16_t> makeProfile(int count, double base, const std::vector<Peak>& peaks, double noise = 0.0,
                                         unsigned seed = 1)
{
    return makeProfile(count, [base](int) { return base; }, peaks, noise, seed);
}

} // namespace TestProfiles
