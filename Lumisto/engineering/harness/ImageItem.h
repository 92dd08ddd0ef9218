// One test image: its tags, the path of its scan document (absolute in memory,
// relative to the database folder when stored), and what the lane detector is
// expected to find on it: the lane count (-1 while not set) and the ranges in
// which the detected frame's top and bottom rows must lie. "Max" is the higher
// position on the gel, the smaller row: frameTopMax <= top <= frameTopMin.
#pragma once

#include "harness/TagSet.h"

#include <QDateTime>
#include <QString>

#include <cstdint>

class ImageItem
{
public:
    ImageItem();
    ImageItem(int32_t id, const TagSet& tags, const QString& path, const QDateTime& dateUpdated, int32_t numLanes,
              float frameTopMax, float frameTopMin, float frameBottomMax, float frameBottomMin);
    virtual ~ImageItem() = default;
    ImageItem(const ImageItem&) = default;
    ImageItem& operator=(const ImageItem&) = default;

    int32_t id() const { return mId; }
    TagSet tags() const { return mTags; }
    ImagerTag imagerTag() const { return mTags.imagerTag(); }
    StainTag stainTag() const { return mTags.stainTag(); }
    QualityTag qualityTag() const { return mTags.qualityTag(); }
    QList<CustomTag> customTags() const { return mTags.customTags(); }
    QString path() const { return mPath; }
    void setPath(const QString& path) { mPath = path; }
    QDateTime dateUpdated() const { return mDateUpdated; }
    int32_t numLanes() const { return mNumLanes; }
    float frameTopMax() const { return mFrameTopMax; }
    float frameTopMin() const { return mFrameTopMin; }
    float frameBottomMax() const { return mFrameBottomMax; }
    float frameBottomMin() const { return mFrameBottomMin; }

    // Whether the image can take part in a test: its lane count is set and its
    // quality is known.
    bool isTestable() const;
    // The file name up to its first dot: the image's label in the results.
    QString baseName() const;

private:
    int32_t mId = 0;
    TagSet mTags;
    QString mPath;
    QDateTime mDateUpdated;
    int32_t mNumLanes = 0;
    float mFrameTopMax = 0.0f;
    float mFrameTopMin = 0.0f;
    float mFrameBottomMax = 0.0f;
    float mFrameBottomMin = 0.0f;
};
