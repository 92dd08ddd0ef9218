// The tags of one test image, or the tag selection of a test (where an id of
// -1 in the imager, stain or quality tag means any tag of that kind, and every
// custom tag listed is required).
#pragma once

#include "harness/BaseTag.h"
#include "harness/QualityTag.h"

#include <QList>

class TagSet
{
public:
    TagSet() = default;
    TagSet(const ImagerTag& imagerTag, const StainTag& stainTag, const QualityTag& qualityTag,
           const QList<CustomTag>& customTags)
        : mImagerTag(imagerTag), mStainTag(stainTag), mQualityTag(qualityTag), mCustomTags(customTags)
    {
    }
    virtual ~TagSet() = default;
    TagSet(const TagSet&) = default;
    TagSet& operator=(const TagSet&) = default;

    ImagerTag imagerTag() const { return mImagerTag; }
    StainTag stainTag() const { return mStainTag; }
    QualityTag qualityTag() const { return mQualityTag; }
    QList<CustomTag> customTags() const { return mCustomTags; }

private:
    ImagerTag mImagerTag;
    StainTag mStainTag;
    QualityTag mQualityTag;
    QList<CustomTag> mCustomTags;
};
