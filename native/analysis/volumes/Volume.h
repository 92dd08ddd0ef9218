// One user-drawn measurement region of an image: a rectangle that may be
// turned about its first corner, a round region about a centre pixel, or a
// freehand outline. The volume holds its geometry, its kind, label and
// quantity, and the statistics of the pixels it covers; the document fills
// the statistics through the volume's mask. Geometry is in pixel-corner
// coordinates, y downwards; arithmetic on stored coordinates is done in 64
// bits and saturated, so values read from files cannot overflow.
#pragma once

#include "model/Geometry.h"
#include "volumes/Lasso.h"

#include <array>
#include <cstdint>
#include <string>

namespace OstrelNative {

class Volume
{
public:
    enum EShape { ShapeRectangle = 0, ShapeRound = 1, ShapeFreehand = 2 };
    enum EKind { KindUnknown = 0, KindBackground = 1, KindStandard = 2 };

    Volume(int32_t id, int32_t shape, int32_t kind);
    Volume(const Volume& other);
    Volume& operator=(const Volume& other);
    virtual ~Volume();

    // Geometry, kind, label, quantity and reference; not id, numbers or statistics.
    bool operator==(const Volume& other) const;
    bool operator!=(const Volume& other) const { return !(*this == other); }

    std::wstring label() const { return mLabel; }
    void setLabel(const std::wstring& label) { mLabel = label; }
    // The user's label, else "U", "B" or "Std" with the number in kind.
    std::wstring displayLabel() const;

    // Freehand: the outline's origin; otherwise the stored position.
    IntPoint position() const;
    // Moves the volume and marks the statistics not valid; false, with the
    // outline unchanged, when a freehand outline cannot move that far.
    bool moveTo(const IntPoint& point);
    // The four corners of a rectangle volume; left untouched for other shapes.
    void corners(std::array<IntPoint, 4>& points) const;
    PixelRect boundingRect() const;
    // volume / pixel count; -1 without pixels.
    double meanValue() const;
    Lasso lasso() const { return mOutline; }

    int32_t shape() const { return mShape; }
    void setShape(int32_t shape) { mShape = shape; mStatisticsValid = false; }
    int32_t kind() const { return mKind; }
    void setKind(int32_t kind) { mKind = kind; }
    int32_t width() const { return mWidth; }
    int32_t height() const { return mHeight; }
    void setSize(int32_t width, int32_t height) { mWidth = width; mHeight = height; mStatisticsValid = false; }
    double angle() const { return mAngle; }
    void setAngle(double angle) { mAngle = angle; mStatisticsValid = false; }
    int32_t radius() const { return mRadius; }
    void setRadius(int32_t radius) { mRadius = radius; mStatisticsValid = false; }
    void setOutline(const Lasso& outline) { mOutline = outline; mStatisticsValid = false; }
    double quantity() const { return mQuantity; }
    void setQuantity(double quantity) { mQuantity = quantity; }
    bool isReference() const { return mReference; }
    void setReference(bool reference) { mReference = reference; }
    int32_t id() const { return mId; }
    void setId(int32_t id) { mId = id; }
    int32_t number() const { return mNumber; }
    void setNumber(int32_t number) { mNumber = number; }
    int32_t numberInKind() const { return mNumberInKind; }
    void setNumberInKind(int32_t number) { mNumberInKind = number; }

    double volume() const { return mVolume; }
    void setVolume(double volume) { mVolume = volume; }
    double borderSum() const { return mBorderSum; }
    void setBorderSum(double sum) { mBorderSum = sum; }
    uint32_t pixelCount() const { return mPixelCount; }
    void setPixelCount(uint32_t count) { mPixelCount = count; }
    uint32_t borderPixelCount() const { return mBorderPixelCount; }
    void setBorderPixelCount(uint32_t count) { mBorderPixelCount = count; }
    double minimum() const { return mMinimum; }
    void setMinimum(double value) { mMinimum = value; }
    double maximum() const { return mMaximum; }
    void setMaximum(double value) { mMaximum = value; }
    double meanBorderValue() const { return mMeanBorderValue; }
    void setMeanBorderValue(double value) { mMeanBorderValue = value; }
    double standardDeviation() const { return mStandardDeviation; }
    void setStandardDeviation(double value) { mStandardDeviation = value; }
    bool isExtrapolated() const { return mExtrapolated; }
    void setExtrapolated(bool extrapolated) { mExtrapolated = extrapolated; }
    double relativeQuantity() const { return mRelativeQuantity; }
    void setRelativeQuantity(double value) { mRelativeQuantity = value; }
    bool statisticsValid() const { return mStatisticsValid; }
    void setStatisticsValid(bool valid) { mStatisticsValid = valid; }

private:
    int32_t mShape;
    int32_t mKind;
    std::wstring mLabel;
    IntPoint mPosition{-1, -1};
    int32_t mWidth = -1;
    int32_t mHeight = -1;
    double mAngle = 0.0;
    int32_t mRadius = -1;
    Lasso mOutline;
    double mQuantity = -1.0;
    bool mReference = false;
    int32_t mId;
    int32_t mNumber = -1;
    int32_t mNumberInKind = -1;
    double mVolume = -1.0;
    double mBorderSum = -1.0;
    uint32_t mPixelCount = 0;
    uint32_t mBorderPixelCount = 0;
    double mMinimum = -1.0;
    double mMaximum = -1.0;
    double mMeanBorderValue = -1.0;
    double mStandardDeviation = -1.0;
    bool mExtrapolated = false;
    double mRelativeQuantity = -1.0;
    bool mStatisticsValid = false;
};

} // namespace OstrelNative
