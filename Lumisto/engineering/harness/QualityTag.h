// How good a test image is, as a row of the quality table: -1 unknown (such
// images take part in no test), 0 poor, 1 ok, 2 good.
#pragma once

#include <QString>

#include <cstdint>

class QualityTag
{
public:
    QualityTag() = default;
    QualityTag(int32_t id, int32_t quality) : mId(id), mQuality(quality) {}
    virtual ~QualityTag() = default;
    QualityTag(const QualityTag&) = default;
    QualityTag& operator=(const QualityTag&) = default;

    int32_t id() const { return mId; }
    int32_t quality() const { return mQuality; }
    // The quality as the tag lists show it; empty for a value outside -1 to 2.
    QString name() const;

private:
    int32_t mId = 0;
    int32_t mQuality = 0;
};
