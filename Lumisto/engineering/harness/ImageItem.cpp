/*
 * Holds the fields of one test image and derives two things from them: whether it can take part in
 * a test, and its label.
 */
#include "harness/ImageItem.h"

#include <QFileInfo>

ImageItem::ImageItem() : mDateUpdated(QDateTime::currentDateTime()) {}

ImageItem::ImageItem(int32_t id, const TagSet& tags, const QString& path, const QDateTime& dateUpdated,
                     int32_t numLanes, float frameTopMax, float frameTopMin, float frameBottomMax,
                     float frameBottomMin)
    : mId(id), mTags(tags), mPath(path), mDateUpdated(dateUpdated), mNumLanes(numLanes), mFrameTopMax(frameTopMax),
      mFrameTopMin(frameTopMin), mFrameBottomMax(frameBottomMax), mFrameBottomMin(frameBottomMin)
{
}

bool ImageItem::isTestable() const
{
    // Only -1 counts as unset, so an image expected to show 0 lanes still qualifies.
    return mNumLanes != -1 && mTags.qualityTag().quality() != -1;
}

QString ImageItem::baseName() const
{
    return QFileInfo(mPath).baseName();
}
