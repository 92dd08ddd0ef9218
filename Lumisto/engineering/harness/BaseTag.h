// The tags that describe a test image: the imager it was taken with, its stain
// or imaging application, and free-text labels. Each is a row of its own table
// in the test database; in a test's tag selection the id -1 stands for "any".
#pragma once

#include <QString>

#include <cstdint>

class BaseTag
{
public:
    BaseTag() = default;
    BaseTag(int32_t id, const QString& name) : mId(id), mName(name) {}
    virtual ~BaseTag() = default;
    BaseTag(const BaseTag&) = default;
    BaseTag& operator=(const BaseTag&) = default;

    int32_t id() const { return mId; }
    QString name() const { return mName; }

private:
    int32_t mId = 0;
    QString mName;
};

class ImagerTag : public BaseTag
{
public:
    using BaseTag::BaseTag;
};

class StainTag : public BaseTag
{
public:
    using BaseTag::BaseTag;
};

class CustomTag : public BaseTag
{
public:
    using BaseTag::BaseTag;
};
