// What the lane detector found on one image in one run: the lane count and
// the top and bottom rows of the detected frame's bounding box.
#pragma once

#include <QMetaType>

#include <cstdint>

class TestResultItem
{
public:
    TestResultItem() = default;
    TestResultItem(int32_t testRunKey, int32_t imageKey, int32_t numLanes, float topFramePos, float bottomFramePos)
        : mTestRunKey(testRunKey), mImageKey(imageKey), mNumLanes(numLanes), mTopFramePos(topFramePos),
          mBottomFramePos(bottomFramePos)
    {
    }
    virtual ~TestResultItem() = default;
    TestResultItem(const TestResultItem&) = default;
    TestResultItem& operator=(const TestResultItem&) = default;

    int32_t testRunKey() const { return mTestRunKey; }
    int32_t imageKey() const { return mImageKey; }
    int32_t numLanes() const { return mNumLanes; }
    float topFramePos() const { return mTopFramePos; }
    float bottomFramePos() const { return mBottomFramePos; }

private:
    int32_t mTestRunKey = 0;
    int32_t mImageKey = 0;
    int32_t mNumLanes = 0;
    float mTopFramePos = 0.0f;
    float mBottomFramePos = 0.0f;
};

Q_DECLARE_METATYPE(TestResultItem)
