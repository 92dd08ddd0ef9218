// Square-window filters on a bare 16-bit buffer, in place: median, weighted
// mean and integer convolution, out-of-range pixel averaging, maximum,
// minimum, mid value, power mean, contra-harmonic mean and the double-window
// trimmed mean with the adaptive filter built on it. Kernel codes 1 to 4 mean
// windows of 3, 5, 7 and 9 pixels square. Every value is computed from the
// input pixels; the frame of (window - 1) / 2 pixels around the buffer keeps
// its values. Only a few hundred rows of work memory are taken, never a
// second image. The rows are shared among the threads (see ParallelRows.h).
// Failures throw Exception with texts that name the method; a filter that
// started always runs to its end.
#pragma once

#include <cstdint>
#include <vector>

namespace OstrelNative {

class ProgressIndicator;

class DovraImageFilter
{
public:
    // The buffer is borrowed; at least 10 rows and 10 columns.
    DovraImageFilter(uint16_t* pixels, uint32_t rowCount, uint32_t colCount);

    void mStartProgress();
    void mSetProgress(double fraction);
    void mEndProgress();

    void mMedian(int code, const wchar_t* label);
    void mWeightedMean(int code, const wchar_t* label);
    // kernel: the window's coefficients row by row, each 0 to 256, their sum
    // 1 to 256; the value is the weighted sum divided by the coefficient sum.
    void mConvolve(int code, std::vector<int32_t> kernel, const wchar_t* label);
    void mORPA(int code, const wchar_t* label);
    void mMaximum(int code, const wchar_t* label);
    void mMinimum(int code, const wchar_t* label);
    void mMidValue(int code, const wchar_t* label);
    void mPowerMean(int code, const wchar_t* label);
    void mContraHarmonicMean(int code, const wchar_t* label);
    // The inner window must not be larger than the outer one.
    void mDWMTH(int outerCode, int innerCode, float factor, const wchar_t* label);
    void mAdaptive(int code, const wchar_t* label);

    uint16_t* data;
    uint32_t rows;
    uint32_t cols;
    const wchar_t* progressLabel = nullptr;       // borrowed
    ProgressIndicator* progressIndicator = nullptr; // borrowed; may be set by the caller

private:
    template <class WindowValue>
    void filterWindows(int32_t size, const wchar_t* sizeText, const wchar_t* allocationText,
                       WindowValue& windowValue);
};

} // namespace OstrelNative
