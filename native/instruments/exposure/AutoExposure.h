// The exposure search of automatic exposure: the imager takes a frame at the
// current exposure and hands it to one search object, which measures a high
// percentile of a region of the frame and either proposes the next exposure or
// declares the search finished. The imager drives the loop (capture, step,
// preview) itself; one object serves exactly one search.
#pragma once

#include "model/Geometry.h"

#include <cstdint>

namespace OstrelNative {

class RawImage;

class AutoExposure
{
public:
    virtual ~AutoExposure();
    AutoExposure(const AutoExposure&) = delete;
    AutoExposure& operator=(const AutoExposure&) = delete;

    // Measures the frame taken at exposure (ms). False: the next exposure has
    // been written, never below 1 ms and never above the ceiling. True: the
    // search is finished and the exposure left as it was. Throws Exception
    // when the frame still saturates at the shortest exposure (1 ms or less).
    virtual bool step(const RawImage& frame, uint32_t& exposure, uint32_t ceiling) = 0;

    // The text of that failure.
    static const wchar_t* tooBrightMessage();

    uint16_t maximumValue() const { return mMaximumValue; }
    uint16_t target() const { return mTarget; }
    uint16_t tolerance() const { return mTolerance; }
    uint16_t lastHighValue() const { return mLastHighValue; }
    uint32_t lastExposure() const { return mLastExposure; }
    int directionChanges() const { return mDirectionChanges; }

protected:
    // Fractions of the maximum value give the target and the tolerance.
    AutoExposure(double targetFraction, double highFraction, uint16_t maximumValue, double toleranceFraction,
                 double minimumChangeFraction);

    // The search over one region of the frame. Above saturatedFloorFrom ms a
    // saturated frame never steps less than 25 ms down; minimumChangeScale
    // widens the smallest worthwhile change with the exposure (0 keeps it
    // proportional).
    bool stepInRegion(const RawImage& frame, const PixelRect& region, uint32_t& exposure, uint32_t ceiling,
                      double saturatedFloorFrom, double minimumChangeScale);

    uint16_t mMaximumValue;
    uint16_t mTarget;
    double mHighFraction;
    uint16_t mTolerance;
    uint16_t mLastHighValue = 0;
    uint32_t mLastExposure = 0;
    int mDirectionChanges = 0;
    double mMinimumChangeFraction;
};

} // namespace OstrelNative
