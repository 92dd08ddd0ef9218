// One run of a test, stamped with its time in whole seconds.
#pragma once

#include <QDateTime>
#include <QMetaType>

#include <cstdint>

// A plain value without setters: the ids and the time are set at construction and change only
// through assignment.
class TestRunItem
{
public:
    // A default run has both ids 0 and takes the current time, not an invalid one.
    TestRunItem() : mTimeOfRun(QDateTime::currentDateTime()) {}
    TestRunItem(int32_t id, int32_t testId, const QDateTime& timeOfRun) : mId(id), mTestId(testId), mTimeOfRun(timeOfRun)
    {
    }
    virtual ~TestRunItem() = default;
    TestRunItem(const TestRunItem&) = default;
    TestRunItem& operator=(const TestRunItem&) = default;

    int32_t id() const { return mId; }
    int32_t testId() const { return mTestId; }
    QDateTime timeOfRun() const { return mTimeOfRun; }

private:
    int32_t mId = 0;
    int32_t mTestId = 0;
    QDateTime mTimeOfRun;
};

Q_DECLARE_METATYPE(TestRunItem)
