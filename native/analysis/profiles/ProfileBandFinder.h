// Band finding in one-dimensional 16-bit profiles (a lane profile, an image
// column or row) from the slope of the profile: an optional FFT low-pass, a
// least-squares slope over a short window and a state machine that walks the
// slopes through rise, top and fall. Plain functions over plain records: no
// exceptions; a null result means "no bands" (or no memory). Work memory lives
// for one call, and the low-pass cache is kept per thread, so finders may run
// in several threads at once.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace OstrelNative {

// Settings of one caller; the finder only reads them.
struct BandFinderParameters
{
    float sensitivity = 1000.0f;       // slope threshold T = 10 x gain / sensitivity; larger finds more
    uint8_t sizeScale = 15;            // samples in the least-squares slope window
    float minimumHeight = 0.0f;        // value units (or percent of the profile maximum when normalised); 0 = none
    float noiseFilter = 4.0f;          // low-pass width; 0 or less = no low-pass
    float shoulder = 1.0f;             // > 0 splits shoulders (turn ratio 1 + 2 / f, turn threshold T / sqrt(f))
    bool normalizeSensitivity = false; // height and thresholds relative to the profile maximum
    bool bandLimit = false;            // keep only the bandLimitCount highest peaks
    bool removeShadow = false;         // run remove_shadows
    int32_t bandLimitCount = 0;
};

// Option bits of BandFinderScale::options.
enum BandFinderOption : uint8_t {
    BandFinderRelativeThreshold = 1, // threshold relative to the data range
    BandFinderShapes = 2,            // fill FoundBandList::shapes
    BandFinderGaussianFit = 4,       // fill shapes and FoundBandList::gaussians
    BandFinderFlatFilter = 8         // keep only bands with clean step edges (flat_filter)
};

struct BandFinderScale
{
    float gain = 1.0f;            // multiplies the slope threshold
    float unit = 1.0f;            // value units per count
    float dataMaximum = 65535.0f; // largest value of the data the profile comes from
    uint16_t saturationLevel = 0; // from this value on a sample counts as saturated in the Gaussian fit
    uint8_t options = 0;          // BandFinderOption bits
};

// Sample indices of one band; end is inclusive.
struct FoundBand
{
    int16_t start = 0;
    int16_t end = 0;
    int16_t peak = 0;
    int16_t steepestRise = 0; // first index of the largest slope in the band
    int16_t steepestFall = 0; // first index of the smallest slope in the band
};

struct BandShape
{
    int16_t centre = 0;       // sample index
    int16_t leftExtent = 0;   // centre - start
    int16_t rightExtent = 0;  // end - centre
    int16_t leftWidth = 0;    // distance from the centre to 60 % of the centre value, leftwards
    int16_t rightWidth = 0;   // the same rightwards
    uint16_t centreValue = 0; // work-profile value at the centre (a full 16-bit sample)
};

// y(x) = height x exp(-((x - centre) / width)^2), x in samples.
struct BandGaussian
{
    float centre = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float error = 0.0f; // fit error in percent
    float leftExtent = 0.0f;
    float rightExtent = 0.0f;
};

// The finder's result. Record i of shapes and gaussians (when present) always
// belongs to band i, whatever filter reordered the bands.
struct FoundBandList
{
    int16_t capacity = 0;                // records found before any filter
    std::vector<FoundBand> bands;        // the valid records
    std::vector<BandShape> shapes;       // empty, or one per band
    std::vector<BandGaussian> gaussians; // empty, or one per band

    int16_t count() const { return static_cast<int16_t>(bands.size()); }
};

// Releases a list and everything it holds; accepts null; returns null.
FoundBandList* free_found_bands(FoundBandList* list);

struct FoundBandListDeleter
{
    void operator()(FoundBandList* list) const { free_found_bands(list); }
};
using FoundBandListPtr = std::unique_ptr<FoundBandList, FoundBandListDeleter>;

// Profiles longer than this cannot be described by 16-bit sample indices.
constexpr int32_t kMaximumBandProfileLength = 32767;

// The bands of profile[0 .. count - 1] (not modified). Null when no band is
// found, when count is below 1 or above kMaximumBandProfileLength, when the
// thresholds the settings give are not positive finite numbers, or when memory
// runs out. Bands are in position order unless removeShadow (peak order) or
// bandLimit (descending peak height) reorders them.
FoundBandListPtr find_bands_by_slope(const uint16_t* profile, int32_t count,
                                     const BandFinderParameters& parameters,
                                     const BandFinderScale& scale);

// With three or more bands: sorts the bands by peak position and removes every
// band followed closely (closer than 2.5 x the smallest peak spacing) by a
// higher peak. Does nothing to a list that does not fit the profile.
void remove_shadows(FoundBandList& list, const uint16_t* profile, int32_t count);

// Keeps only bands whose steepest rise and steepest fall are both clean steps
// of at least 2048 between two quiet 9-sample windows. Does nothing to a list
// that does not fit the profile.
void flat_filter(FoundBandList& list, const uint16_t* profile, int32_t count);

// Low-pass of width w by FFT: frequency bin j is scaled by max(0, 1 - (w j / N)^2),
// N the power of two that holds the profile. output and input may be the same
// array. Without memory the output is a copy of the input.
void lowPassProfile(uint16_t* output, const uint16_t* input, int32_t count, float width);

// slopes[i] = least-squares slope of the n samples from i - (n - 1) / 2 to i + n / 2;
// the first and last half windows repeat the nearest slope. n below 2 is taken
// as 2; a profile shorter than the window has slope 0 everywhere.
void profileSlope(float* slopes, const uint16_t* values, int32_t count, int32_t n);

} // namespace OstrelNative
