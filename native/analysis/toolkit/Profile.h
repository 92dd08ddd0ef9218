// One-dimensional series of doubles over a contiguous integer index range,
// with a name: the intensity traces of the engineering tools. Offers in-place
// edits, derived profiles (differences, integrals, correlation, convolution),
// statistics, a double-window modified trimmed-mean smoother, and (in
// ProfileToolkit.cpp) a smoothing spline, a peak finder and a Gaussian fit.
//
// Failures are thrown by value as CError; every index, range, window and mask
// is checked before it touches the samples. Profiles returned by a method are
// new objects owned by the caller.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace OstrelNative {

struct CError
{
    // The location text is copied with a bound and always ends in a zero.
    CError(int32_t code, const char* where);

    int32_t code;
    char where[81];
};

class CProfile
{
public:
    static constexpr std::size_t kMaxNameLength = 256;

    // Indices 0..length-1, all values 0.
    CProfile(int32_t length, const char* name, int32_t margin = 0);
    // Indices first..last, all values 0.
    CProfile(int32_t first, int32_t last, const char* name, int32_t margin = 0);
    // Indices first..last; last - first + 1 values are copied.
    CProfile(int32_t first, int32_t last, const double* values, const char* name, int32_t margin = 0);
    CProfile(int32_t first, int32_t last, const unsigned short* values, const char* name,
             int32_t margin = 0);
    // Copies keep range, spare and margin but not the name.
    CProfile(const CProfile& other);
    CProfile& operator=(const CProfile& other);
    virtual ~CProfile();

    void SetName(const char* name);
    const std::string& name() const { return mName; }
    int32_t first() const { return mFirst; }
    int32_t last() const { return mLast; }
    int32_t count() const { return mCount; }
    int32_t spare() const { return mSpare; }
    int32_t margin() const { return mMargin; }

    // Sample by its index in first..last.
    double& operator[](int32_t index);
    const double& operator[](int32_t index) const;
    void readFromProfile(double* out) const;

    void AppendInSitu(double value);
    void GrowBothEndInSitu(int32_t k);
    void ExtractSubProfileWithIndicesInSitu(int32_t from, int32_t to);
    void SymmetrizeInSitu();
    void IncrementInSitu();
    void SortInSitu();
    void DoubleWindowModifiedTrimMeanInSitu(int32_t outer, int32_t inner, double factor);

    std::unique_ptr<CProfile> AdjacentDifference() const;
    std::unique_ptr<CProfile> ExtractSubProfileWithIndices(int32_t from, int32_t to) const;
    std::unique_ptr<CProfile> SubtractConstant(double c) const;
    std::unique_ptr<CProfile> Abs() const;
    std::unique_ptr<CProfile> Floor() const;
    std::unique_ptr<CProfile> DefiniteIntegral() const;
    std::unique_ptr<CProfile> LinearTransform(double a, double b) const;
    std::unique_ptr<CProfile> Correlation(const CProfile& pattern) const;
    std::unique_ptr<CProfile> Convolve(const CProfile& mask) const;

    double Max() const;
    int32_t ArgMax() const;
    int32_t ArgMin() const;
    double Front() const;
    double Back() const;
    double Mean() const;
    double StdDev() const;
    double Median() const;
    // Straight line through (x value, own value) by position over this count.
    void LinearLeastSquaresFit(const CProfile& x, double& slope, double& intercept) const;

    // Called on a profile of evaluation positions: fits a smoothing spline
    // through the knots and evaluates it at each of this profile's values.
    // False, with result null, on any failure.
    bool SmoothingSpline(const CProfile& knotsX, const CProfile& knotsY,
                         std::unique_ptr<CProfile>& result, double smoothing) const;
    // Trial peaks as profiles indexed 1..P; null results and found false when
    // the profile has no peak candidate.
    void FindPeaks(std::unique_ptr<CProfile>& positions, std::unique_ptr<CProfile>& heights,
                   std::unique_ptr<CProfile>& widths, bool& found, double percent,
                   int32_t maxWidth) const;
    // Called on the data profile: Levenberg-Marquardt refinement of a sum of
    // Gaussians height * exp(-((x - position) / width)^2) started from the trial
    // peaks; parameters whose flag is off are held fixed.
    void FitGaussians(const CProfile& positions, bool fitPositions, const CProfile& heights,
                      bool fitHeights, const CProfile& widths, bool fitWidths,
                      std::unique_ptr<CProfile>& outPositions,
                      std::unique_ptr<CProfile>& outHeights,
                      std::unique_ptr<CProfile>& outWidths, double tolerance) const;

private:
    void initialise(int64_t first, int64_t last, const char* name, int32_t margin,
                    const char* nameWhere);
    static void checkName(const char* name, int32_t code, const char* where);

    std::unique_ptr<double[]> mValues;
    std::string mName;
    int32_t mSpare = 0;
    int32_t mMargin = 0;
    int32_t mFirst = 0;
    int32_t mLast = -1;
    int32_t mCount = 0;
};

} // namespace OstrelNative
