// One test: a named tag selection; it runs on every testable image that matches.
#pragma once

#include "harness/TagSet.h"

#include <QString>

#include <cstdint>

class TestItem
{
public:
    TestItem() = default;
    TestItem(int32_t id, const TagSet& tags, const QString& name) : mId(id), mTags(tags), mName(name) {}
    virtual ~TestItem() = default;
    TestItem(const TestItem&) = default;
    TestItem& operator=(const TestItem&) = default;

    int32_t id() const { return mId; }
    TagSet tags() const { return mTags; }
    QString name() const { return mName; }

private:
    int32_t mId = 0;
    TagSet mTags;
    QString mName;
};
