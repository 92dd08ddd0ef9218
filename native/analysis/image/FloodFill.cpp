/*
 * Replaces a connected region by working through a stack of seeds, each one pixel of a vertical
 * run still to be painted. A popped seed is walked up to the top of its run, then the run is
 * painted downwards while the columns on both sides are scanned for new seeds. The image itself
 * serves as the visited map, since a painted pixel no longer holds the old value. Count and bounds
 * live in members that each fill resets.
 */
#include "image/FloodFill.h"

#include "system/Exception.h"

namespace OstrelNative {

FloodFill::FloodFill(RawImageClaim& claim, int32_t width, int32_t height)
    : mClaim(claim), mWidth(width), mHeight(height)
{
    // The seeds are encoded as x * height + y in 32 bits and the pixels are
    // addressed through the claim: both must describe the same image.
    if (width != claim.width() || height != claim.height()
        || static_cast<int64_t>(width) * height > INT32_MAX)
        throw Exception(L"FloodFill: image size does not match the claim");
}

FloodFill::~FloodFill() = default;

int32_t FloodFill::fill(int32_t x, int32_t y, uint16_t newValue, PixelRect* rect)
{
    mCount = 0;
    // The bounds start inverted, so a fill that changes nothing hands back left = width and right
    // = 0; check the count before using the rectangle.
    mMinX = mWidth;
    mMaxX = 0;
    mMinY = mHeight;
    mMaxY = 0;

    uint16_t* data = mClaim.data();
    const bool seedInside = static_cast<uint32_t>(x) < static_cast<uint32_t>(mWidth)
                            && static_cast<uint32_t>(y) < static_cast<uint32_t>(mHeight);
    // A seed outside the image or a null buffer yields newValue here, which skips the fill and
    // returns 0.
    const uint16_t oldValue = seedInside && data ? data[static_cast<int64_t>(y) * mWidth + x] : newValue;

    if (newValue != oldValue) {
        auto at = [&](int32_t px, int32_t py) -> uint16_t& { return data[static_cast<int64_t>(py) * mWidth + px]; };
        mStack.clear();
        // With height 100, the seed (3, 7) becomes 307, and 307 / 100 and 307 % 100 give back 3
        // and 7.
        mStack.push_back(x * mHeight + y);
        while (!mStack.empty()) {
            const int32_t code = mStack.back();
            mStack.pop_back();
            const int32_t cx = code / mHeight;
            int32_t cy = code % mHeight;
            while (cy > 0 && at(cx, cy - 1) == oldValue)
                --cy;
            bool leftPushed = false;
            bool rightPushed = false;
            for (; cy < mHeight && at(cx, cy) == oldValue; ++cy) {
                at(cx, cy) = newValue;
                ++mCount;
                if (cx < mMinX) mMinX = cx;
                if (cx > mMaxX) mMaxX = cx;
                if (cy < mMinY) mMinY = cy;
                if (cy > mMaxY) mMaxY = cy;
                if (cx > 0) {
                    if (at(cx - 1, cy) == oldValue) {
                        // One seed per unbroken stretch is enough, because popping it walks to the
                        // top of the stretch; a differing pixel ends the stretch and rearms the
                        // flag.
                        if (!leftPushed) {
                            mStack.push_back((cx - 1) * mHeight + cy);
                            leftPushed = true;
                        }
                    } else {
                        leftPushed = false;
                    }
                }
                if (cx < mWidth - 1) {
                    if (at(cx + 1, cy) == oldValue) {
                        if (!rightPushed) {
                            mStack.push_back((cx + 1) * mHeight + cy);
                            rightPushed = true;
                        }
                    } else {
                        rightPushed = false;
                    }
                }
            }
        }
    }

    if (rect) {
        rect->left = mMinX;
        rect->bottom = mMaxY;
        rect->right = mMaxX;
        rect->top = mMinY;
    }
    return mCount;
}

} // namespace OstrelNative
