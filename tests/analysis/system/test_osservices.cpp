/*
 * Runs the printer readiness rule against an in-memory printer system and checks the search,
 * comparison, user name, file name length and stopwatch helpers directly. The fixture installs its
 * fake before a test and removes it afterwards. A status check then looks a name up in the fake's
 * map, gets a handle or null, and reads status and jobs through that handle.
 */
#include "system/OsServices.h"

#include <gtest/gtest.h>

#include <map>

using namespace OstrelNative;

namespace {
// The defaults describe a readable printer without status bits or jobs, which the readiness test
// counts on as the ready state.
struct FakePrinter
{
    uint32_t status = 0;
    std::vector<uint32_t> jobs;
    bool readable = true;
};

class FakeHandle : public PrinterHandle
{
public:
    explicit FakeHandle(const FakePrinter& p) : mPrinter(p) {}
    bool readStatus(uint32_t& status, std::vector<PrinterJob>& jobs) override
    {
        if (!mPrinter.readable)
            return false;
        status = mPrinter.status;
        for (uint32_t s : mPrinter.jobs)
            jobs.push_back(PrinterJob{s});
        return true;
    }

private:
    // Held by value, so an open handle keeps its state when the map entry is replaced.
    FakePrinter mPrinter;
};

class FakePrinterSystem : public PrinterSystem
{
public:
    std::wstring defaultName;
    std::map<std::wstring, FakePrinter> printers;
    std::wstring defaultPrinterName() override { return defaultName; }
    std::unique_ptr<PrinterHandle> openPrinter(const std::wstring& name) override
    {
        auto it = printers.find(name);
        if (it == printers.end())
            return nullptr;
        return std::unique_ptr<PrinterHandle>(new FakeHandle(it->second));
    }
};

class PrinterStatusTest : public ::testing::Test
{
protected:
    void SetUp() override { setPrinterSystem(&fake); }
    // The fake dies with the fixture, so the pointer set in SetUp must not stay registered.
    void TearDown() override { setPrinterSystem(nullptr); }
    FakePrinterSystem fake;
};

int compareInts(const void* key, const void* element)
{
    return compareInt(*static_cast<const int*>(key), *static_cast<const int*>(element));
}
} // namespace

TEST_F(PrinterStatusTest, ReadinessRule)
{
    EXPECT_EQ(checkPrinterStatus(L""), PrinterMissing); // no default printer
    EXPECT_EQ(checkPrinterStatus(L"nowhere"), PrinterMissing);

    const struct { uint32_t status; std::vector<uint32_t> jobs; bool readable; int expected; } cases[] = {
        {0, {}, true, PrinterReady},
        {PrinterStatusPaused | PrinterStatusPaperOut | PrinterStatusPaperJam, {}, true, PrinterReady},
        {PrinterStatusOffline, {}, true, PrinterInError},
        {PrinterStatusOutOfMemory, {}, true, PrinterInError},
        {0, {JobStatusPrinting | JobStatusOffline}, true, PrinterInError},
        {0, {JobStatusOffline}, true, PrinterReady},          // queued, not printing
        {0, {JobStatusPrinting, JobStatusPrinting | JobStatusBlockedDevq}, true, PrinterInError},
        {0, {}, false, PrinterInError},                       // unreadable counts as error
    };
    for (const auto& c : cases) {
        fake.printers[L"lab"] = FakePrinter{c.status, c.jobs, c.readable};
        EXPECT_EQ(checkPrinterStatus(L"lab"), c.expected) << std::hex << c.status;
    }
    fake.defaultName = L"lab";
    fake.printers[L"lab"] = FakePrinter{};
    EXPECT_EQ(checkPrinterStatus(L""), PrinterReady);
}

TEST(OsServices, BinarySearch)
{
    const int values[] = {10, 20, 30};
    // For an absent key the index is the insertion position: 25 belongs before 30, hence 2, and 35
    // gives 3, one past the end.
    const struct { int key; int index; bool found; } cases[] = {
        {25, 2, false}, {20, 1, true}, {5, 0, false}, {35, 3, false}, {10, 0, true}, {30, 2, true}};
    for (const auto& c : cases) {
        // Starts as the opposite of the expected value, so a search that leaves it unwritten
        // fails.
        bool found = !c.found;
        EXPECT_EQ(binarySearch(&c.key, values, 3, sizeof(int), found, compareInts), c.index) << c.key;
        EXPECT_EQ(found, c.found) << c.key;
    }
    bool found = true;
    // The key equals values[0], so reading an element despite the count of 0 would report a match.
    EXPECT_EQ(binarySearch(&values[0], values, 0, sizeof(int), found, compareInts), 0);
    EXPECT_FALSE(found);
}

TEST(OsServices, ComparisonsAndNames)
{
    EXPECT_EQ(compareUInt16(0, 65535), -1);
    EXPECT_EQ(compareUInt16(7, 7), 0);
    EXPECT_GT(compareInt(INT32_MAX, INT32_MIN), 0); // no overflow
    // A plain subtraction would go wrong here: INT32_MIN - 1 does not fit in 32 bits.
    EXPECT_LT(compareInt(INT32_MIN, 1), 0);

    EXPECT_FALSE(userLoginName().empty());
    EXPECT_FALSE(currentUserName().empty());

    EXPECT_EQ(maxFileNameLength(), 255);
    // The second argument reserves room: 251 + 4 is exactly 255, while 252 + 4 is one too many.
    EXPECT_TRUE(fileNameFits(std::wstring(251, L'a'), 4));
    EXPECT_FALSE(fileNameFits(std::wstring(252, L'a'), 4));
    EXPECT_FALSE(fileNameFits(std::wstring(128, L'\u00e9'))); // two bytes each
    // Three bytes for the first character and four for the second.
    EXPECT_EQ(utf8Length(L"\u20ac\U0001F600"), 7u);
}

TEST(OsServices, StopwatchIsMonotonic)
{
    Stopwatch watch;
    sleepMilliseconds(20);
    const uint32_t first = watch.elapsedMs();
    EXPECT_GE(first, 20u);
    EXPECT_LT(first, 60000u); // never a wrapped, huge value
    watch.restart();
    EXPECT_LE(watch.elapsedMs(), first);
}
