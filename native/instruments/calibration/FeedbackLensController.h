// The motorised zoom lens of the hood seen through its calibration: zoom and
// iris percentages become motor positions, a zoom position finds its focus,
// a field size finds its zoom and focus, and a sample lying higher than the
// transilluminator gets its focus and size corrected by the extra focus
// calibration. The controller keeps no motion state: positions are always
// read back from the hood controller, and every call blocks while it polls.
//
// Percentages map onto the limits as (max - min) * percent / 100 + min and
// stop at the limits, so 100 % is the highest position the lens has, never
// one past it. Calibration tables hold eleven steps, entry k at zoom
// 100 - 10 k percent. Tables that a call cannot use (empty, or blue tables
// shorter than the zoom table before a blue calibration) are not indexed:
// blue calls fall back to the normal tables, and a focus or size that no
// table gives is not moved to.
#pragma once

#include <cstdint>
#include <vector>

namespace OstrelNative {

class OmbrionDevice;

class FeedbackLensController
{
public:
    FeedbackLensController(OmbrionDevice& device, uint16_t focusMin, uint16_t irisMin, uint16_t zoomMin,
                           uint16_t focusMax, uint16_t irisMax, uint16_t zoomMax, std::vector<double> zoomTable,
                           std::vector<double> focusTable, std::vector<double> blueFocusTable,
                           std::vector<double> sizeTable, std::vector<double> blueSizeTable, double heightFactor,
                           double extraFocus, double extraSize);
    FeedbackLensController(const FeedbackLensController&) = delete;
    FeedbackLensController& operator=(const FeedbackLensController&) = delete;
    virtual ~FeedbackLensController();

    // The current zoom position in percent of the zoom limits; 0 when the
    // limits are equal.
    double zoomPercent();
    // Moves the iris when it is more than one step from the target; with wait,
    // returns when no motor moves (also when nothing was sent).
    void setIris(double percent, bool wait);
    void waitWhileMoving();
    // Iris and zoom to their percentages and focus to the zoom's calibrated
    // focus, corrected for a sample at the height; returns when the lens stopped.
    void moveTo(double zoomPercent, double irisPercent, double height);
    // Zoom and focus for a field width in cm; a negative iris percent leaves
    // the iris alone. Nothing moves when both motors are within one step.
    void moveToSize(double size, double irisPercent, bool blue, double height, bool wait);
    // The field width in cm at the current zoom position, height-corrected;
    // -1 (also corrected) when no table entry gives it.
    double currentSize(bool blue, double height);

    // (max - min + 1) * percent / 100 + min, truncated, within 0..2047: 100 %
    // is max + 1.
    static uint16_t percentToPosition(double percent, uint16_t minimum, uint16_t maximum);

    uint16_t focusMin() const { return mFocusMin; }
    uint16_t irisMin() const { return mIrisMin; }
    uint16_t zoomMin() const { return mZoomMin; }
    uint16_t focusMax() const { return mFocusMax; }
    uint16_t irisMax() const { return mIrisMax; }
    uint16_t zoomMax() const { return mZoomMax; }
    const std::vector<double>& zoomTable() const { return mZoomTable; }
    const std::vector<double>& focusTable() const { return mFocusTable; }
    const std::vector<double>& blueFocusTable() const { return mBlueFocusTable; }
    const std::vector<double>& sizeTable() const { return mSizeTable; }
    const std::vector<double>& blueSizeTable() const { return mBlueSizeTable; }
    double heightFactor() const { return mHeightFactor; }
    double extraFocus() const { return mExtraFocus; }
    double extraSize() const { return mExtraSize; }

private:
    bool heightApplies(double height) const;
    // k = (size[0] - extra size) / size[0] * height / height factor; 0 when
    // the height does not apply.
    double sizeCorrection(double height) const;
    // A focus position as the controller takes it, truncated.
    uint16_t focusPosition(double focus) const;
    void waitWhileMoving(int pollMilliseconds);

    OmbrionDevice& mDevice;
    uint16_t mFocusMin;
    uint16_t mIrisMin;
    uint16_t mZoomMin;
    uint16_t mFocusMax;
    uint16_t mIrisMax;
    uint16_t mZoomMax;
    std::vector<double> mZoomTable;
    std::vector<double> mFocusTable;
    std::vector<double> mBlueFocusTable;
    std::vector<double> mSizeTable;
    std::vector<double> mBlueSizeTable;
    double mHeightFactor;
    double mExtraFocus;
    double mExtraSize;
};

} // namespace OstrelNative
