/*
 * Checks that records written under one dictionary are converted into the layout of another, and
 * that damaged files end the read with the right code. writerDictionary() describes the file's
 * types and targetDictionary() the reader's; they differ on purpose in field order, types and
 * counts, and fields are paired by number. sampleFile() lays out the writer's types, fills one
 * record and wraps dictionary and records in a container. The fixture opens the bytes, loads the
 * dictionary from segment (128, 0) and then reads segment (129, 0) against the target. The last
 * test calls convertField() directly, without a file.
 */
#include "ByteOrder.h"
#include "Container.h"
#include "Diagnostics.h"
#include "Dictionary.h"
#include "DovraException.h"
#include "LegacyFileWriter.h"
#include "RecordReader.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <unistd.h>

using namespace Dovra;
namespace F = LegacyFixture;

namespace {
// The reader's own layout of the records these tests read.
struct Inner {
    int32_t x;
    float y;
};
// The target dictionary takes its offsets from offsetof, so padding and member order may change
// freely. The members name, values and dangling are 32-bit references to look up with
// SegmentRead::entry(), not pointers.
struct Sample {
    float a;
    int64_t b;
    uint8_t text[8];
    int16_t arr[3];
    uint32_t onlyTarget;
    uint32_t name;
    uint32_t values;
    uint16_t valueCount;
    uint32_t dangling;
    uint32_t danglingCount;
    Inner inner[2];
    double d;
    uint16_t fromFloat;
    uint16_t level;
};
struct Value {
    uint16_t v;
};

// pointerType is the record type a reference leads to, and allocUsed the number of the field that
// receives the count of elements read. Field 8 of the sample, for example, leads to type 2001 and
// has its count in field 9.
FieldDef field(uint16_t id, uint16_t type, uint32_t count, std::size_t offset, uint16_t pointerType = 0,
               uint16_t allocUsed = 0)
{
    FieldDef f;
    f.id = id;
    f.type = type;
    f.count = count;
    f.offset = static_cast<int32_t>(offset);
    f.pointerType = pointerType;
    f.allocUsedId = allocUsed;
    return f;
}

Dictionary targetDictionary(uint16_t sampleFlags)
{
    Dictionary d;
    d.name = "Samples";
    RecordDef sample;
    sample.type = 2000;
    sample.flags = sampleFlags;
    sample.size = sizeof(Sample);
    // Number 5 is left out because only the file has it; number 6 exists only here. The two gaps
    // test both directions of a missing field.
    sample.fields = {
        field(1, kFloat, 1, offsetof(Sample, a)),
        field(2, kSignedLong8, 1, offsetof(Sample, b)),
        field(3, kUnsignedByte, 8, offsetof(Sample, text)),
        field(4, kSignedShort, 3, offsetof(Sample, arr)),
        field(6, kUnsignedLong, 1, offsetof(Sample, onlyTarget)),
        field(7, kString, 1, offsetof(Sample, name)),
        field(8, kPointer, 1, offsetof(Sample, values), 2001, 9),
        field(9, kUnsignedShort, 1, offsetof(Sample, valueCount)),
        field(10, kPointer, 1, offsetof(Sample, dangling), 2001, 11),
        field(11, kUnsignedLong, 1, offsetof(Sample, danglingCount)),
        field(12, 2002, 2, offsetof(Sample, inner)),
        field(13, kDouble, 1, offsetof(Sample, d)),
        field(14, kUnsignedShort, 1, offsetof(Sample, fromFloat)),
        field(15, kUnsignedShort, 1, offsetof(Sample, level)),
    };
    // The text field's default shows through where the file's field is shorter.
    sample.fields[2].defaultValue = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'};
    // The reader holds a value in 2 bytes where the file uses 4, so each element is narrowed and
    // the array's stride changes as well.
    RecordDef value;
    value.type = 2001;
    value.size = sizeof(Value);
    value.fields = {field(1, kUnsignedShort, 1, 0)};
    RecordDef inner;
    inner.type = 2002;
    inner.size = sizeof(Inner);
    inner.fields = {field(1, kSignedLong, 1, offsetof(Inner, x)), field(2, kFloat, 1, offsetof(Inner, y))};
    d.records = {sample, value, inner};
    // Comes last, when all three records are in place, because the sample refers to types 2001 and
    // 2002 by number.
    d.prepare();
    return d;
}

// Differs from the target field by field: text has 4 elements instead of 8, arr has 6 instead of
// 3, Inner starts with y and has an extra z, and the values are 32 bits wide.
F::WriterDictionary writerDictionary()
{
    F::WriterDictionary d;
    d.name = "Writer";
    auto f = [](uint16_t id, const char* name, uint16_t type, uint32_t count = 1, uint16_t pointerType = 0,
                uint16_t allocUsed = 0) {
        // Offset and size stay unset here; they come from layout(), which sampleFile() calls after
        // the test's edits.
        F::FieldSpec s{id, name, type, count};
        s.pointerType = pointerType;
        s.allocUsedId = allocUsed;
        return s;
    };
    d.types = {
        {2002, "Inner", {f(2, "y", F::tFloat), f(3, "z", F::tDouble), f(1, "x", F::tSLong)}},
        {2001, "Value", {f(1, "v", F::tULong)}},
        {2000, "Sample",
         {f(1, "a", F::tSShort), f(2, "b", F::tULong), f(5, "onlyFile", F::tFloat), f(3, "text", F::tUByte, 4),
          f(4, "arr", F::tSShort, 6), f(7, "name", F::tString), f(8, "values", F::tPointer, 1, 2001, 9),
          f(9, "valueCount", F::tUShort), f(10, "dangling", F::tPointer, 1, 2001, 11),
          f(11, "danglingCount", F::tULong), f(12, "inner", 2002, 2), f(13, "d", F::tDouble),
          f(14, "fromFloat", F::tFloat), f(15, "level", F::tEnum)}},
    };
    // An enumeration can have different widths, so its size is stated here, before layout() places
    // the fields.
    d.field(2000, "level")->size = 2;
    return d;
}

// Hooks that let a test damage one aspect of an otherwise good file. They run in the order
// dictionary, records, census, and an empty hook is skipped. With endRecord false the stream lacks
// its closing empty record.
struct SampleFile {
    std::function<void(F::WriterDictionary&)> editDictionary;
    std::function<void(F::StreamWriter&, F::WriterDictionary&)> editRecords;
    std::function<void(F::StreamWriter&)> editCensus;
    bool endRecord = true;
    SampleFile() = default;
    SampleFile(std::function<void(F::WriterDictionary&)> d, std::function<void(F::StreamWriter&, F::WriterDictionary&)> r,
               std::function<void(F::StreamWriter&)> c = nullptr, bool end = true)
        : editDictionary(std::move(d)), editRecords(std::move(r)), editCensus(std::move(c)), endRecord(end)
    {
    }
};

// A container with a writer dictionary (128, 0) and one sample record with its
// text and three values in (129, 0).
std::vector<uint8_t> sampleFile(uint8_t order, const SampleFile& options = SampleFile())
{
    F::WriterDictionary d = writerDictionary();
    if (options.editDictionary)
        options.editDictionary(d);
    // Has to run after the dictionary edit and before anything below, since the record's size and
    // the offset of each field are taken from it.
    d.layout();
    F::TypeSpec* sampleType = d.find(2000);
    std::vector<uint8_t> s(sampleType->size, 0);
    // Writes one element of a field by name, index elements of f->size bytes past its offset. A
    // field that the edit has removed is passed over, so the same code fills edited dictionaries.
    auto put = [&](const char* name, double v, uint32_t index = 0) {
        if (const F::FieldSpec* f = d.field(2000, name))
            F::pokeValue(s, f->offset + index * f->size, f->type, v, order);
    };
    put("a", 65535);
    put("b", 4294967295.0);
    put("onlyFile", 9.5);
    if (const F::FieldSpec* f = d.field(2000, "text"))
        std::memcpy(s.data() + f->offset, "wxyz", 4);
    // Stores -100 to -105; the reader has room for the first three.
    for (int i = 0; i < 6; ++i)
        put("arr", -100 - i, i);
    // References are the numbers under which records are stored: 0x5000 is the text record and
    // 0x6000 the values below. No record is stored under 0x7777, so dangling leads nowhere.
    put("name", 0x5000);
    put("values", 0x6000);
    // Wrong on purpose: three values follow, and the reader has to put 3 here.
    put("valueCount", 99);
    put("dangling", 0x7777);
    put("danglingCount", 5);
    put("d", 2.5);
    put("fromFloat", 2.6);
    // Written as two raw bytes to match the size given to the enumeration. 0xBEEF is above 32767,
    // so a signed reading would show.
    if (const F::FieldSpec* f = d.field(2000, "level"))
        F::poke(s, f->offset, 0xBEEF, 2, order);
    if (const F::FieldSpec* inner = d.field(2000, "inner")) {
        for (int k = 0; k < 2; ++k) {
            // The nested offsets are relative to the element, so each is added to the element's
            // own start within the sample.
            const std::size_t base = inner->offset + k * inner->size;
            F::pokeValue(s, base + d.field(2002, "x")->offset, F::tSLong, -7 - k, order);
            F::pokeValue(s, base + d.field(2002, "y")->offset, F::tFloat, 0.5 + k, order);
        }
    }
    F::StreamWriter stream(order);
    // The arguments are type, reference number, bytes and element size; the number of elements is
    // the byte length divided by the last one, as 12 / 4 = 3 for the values.
    stream.record(2000, 0x1000, s, sampleType->size);
    stream.record(16, 0x5000, F::textRecord("first sample"), 1);
    std::vector<uint8_t> values(12);
    for (int i = 0; i < 3; ++i)
        F::poke(values, 4 * i, 70000 + i, 4, order); // only the low 16 bits survive
    stream.record(2001, 0x6000, values, 4, order == F::kMotorola); // both preamble forms
    // Extra records go in after the good ones, so the reader has already passed valid data when it
    // meets them.
    if (options.editRecords)
        options.editRecords(stream, d);
    if (options.editCensus)
        options.editCensus(stream);

    F::ContainerWriter c;
    c.order = order;
    c.segments.push_back({128, 0, order, F::dictionarySegment(d, order)});
    c.segments.push_back({129, 0, order, stream.finish(options.endRecord)});
    return c.build();
}

class RecordsTest : public testing::Test
{
protected:
    RecordsTest()
    {
        char pattern[] = "/tmp/legacy_records_XXXXXX";
        mDir = mkdtemp(pattern);
        // The sink holds a pointer to this fixture, so the destructor must put the previous one
        // back before the members are gone.
        mPrevious = setDiagnosticsSink([this](const std::string& text) { diagnosticsText += text; });
    }
    ~RecordsTest() override
    {
        setDiagnosticsSink(mPrevious);
        std::system(("rm -rf '" + mDir + "'").c_str());
    }

    std::unique_ptr<SFB_Handle> open(const std::vector<uint8_t>& bytes)
    {
        // Each call gets a new name because read() opens the next file while the handle of the
        // previous one still exists.
        const std::string path = mDir + "/f" + std::to_string(++mCount) + ".bin";
        F::writeFile(path, bytes);
        return openFile(path);
    }

    // Loads the file's dictionary and reads the sample segment.
    SegmentRead read(const std::vector<uint8_t>& bytes, const Dictionary& target, RecordAllocator* allocator = nullptr)
    {
        mHandle = open(bytes);
        // The file's dictionary has to be on the handle before the records are read, since it
        // tells how to interpret their bytes.
        loadDictionary(*mHandle, 128, 0);
        return readSegment(*mHandle, 129, 0, &target, allocator);
    }

    // Answers 0 when the read succeeds, which lets a table list good files beside damaged ones.
    // Exceptions of other types are not caught.
    int codeOf(const std::vector<uint8_t>& bytes, const Dictionary& target)
    {
        try {
            read(bytes, target);
        } catch (const CVLSFileException& e) {
            return e.code();
        }
        return 0;
    }

    std::string diagnosticsText;
    std::unique_ptr<SFB_Handle> mHandle;

private:
    std::string mDir;
    int mCount = 0;
    DiagnosticsSink mPrevious;
};

// Hands out storage that holds a pattern, as a record read into an existing
// structure would find it.
class PrefilledAllocator : public RecordAllocator
{
public:
    // Each block is a vector of its own, so its address stays valid when mBlocks grows and moves
    // the vectors. The allocator must outlive the use of the records read into it.
    uint8_t* allocate(uint64_t bytes, uint16_t, const Census&) override
    {
        mBlocks.emplace_back(static_cast<std::size_t>(bytes), 0xEE);
        return mBlocks.back().data();
    }

private:
    std::vector<std::vector<uint8_t>> mBlocks;
};
} // namespace

TEST_F(RecordsTest, RecordsAreConvertedIntoTheReadersLayoutInBothByteOrders)
{
    // Keeping the contents is what lets the 0xEE pattern survive in a field the file does not
    // supply.
    const Dictionary target = targetDictionary(kKeepContents);
    for (uint8_t order : {F::kIntel, F::kMotorola}) {
        SCOPED_TRACE(int(order));
        PrefilledAllocator storage;
        const SegmentRead r = read(sampleFile(order), target, &storage);
        ASSERT_EQ(r.rootType, 2000);
        ASSERT_EQ(r.rootCount, 1u);
        const RecordEntry* root = r.entry(r.root, 2000);
        ASSERT_NE(root, nullptr);
        Sample s;
        // Copied out because the storage is plain bytes; the checks below then work on a real
        // Sample.
        std::memcpy(&s, root->data, sizeof s);

        EXPECT_EQ(s.a, -1.0f); // the bit pattern 65535 as a signed short
        EXPECT_EQ(s.b, 4294967295LL);
        // A shorter file field converts its own count over the field's default.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(s.text), 8), "wxyzEFGH");
        // A longer one converts only the target's count.
        EXPECT_EQ(s.arr[0], -100);
        // The file holds six elements; the fourth, -103, would run past arr into what follows it,
        // so the target's count of 3 must limit the copy.
        EXPECT_EQ(s.arr[2], -102);
        // A field the file lacks keeps what the storage held.
        EXPECT_EQ(s.onlyTarget, 0xEEEEEEEEu);
        EXPECT_EQ(s.d, 2.5);
        // 2.6 is rounded to the nearest whole number, not cut to 2.
        EXPECT_EQ(s.fromFloat, 3);
        EXPECT_EQ(s.level, 0xBEEF); // an enumeration of two bytes reads as unsigned short
        // Nested fields are matched by number although the file orders them otherwise.
        EXPECT_EQ(s.inner[0].x, -7);
        EXPECT_EQ(s.inner[1].x, -8);
        EXPECT_EQ(s.inner[1].y, 1.5f);

        const RecordEntry* name = r.entry(s.name, kStringData);
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(reinterpret_cast<const char*>(name->data), "first sample");
        const RecordEntry* values = r.entry(s.values, 2001);
        ASSERT_NE(values, nullptr);
        // The related count is the number of elements really read, not the file's 99.
        EXPECT_EQ(s.valueCount, 3);
        EXPECT_EQ(values->count, 3u);
        // The third element lies at byte 4 of the converted array, not at byte 8 as in the file.
        // 70002 - 65536 leaves 4466.
        EXPECT_EQ(loadHost<uint16_t>(values->data + 2 * sizeof(Value)), uint16_t(70002));
        // A reference to no record becomes none, and so does its count.
        EXPECT_EQ(s.dangling, 0u);
        EXPECT_EQ(s.danglingCount, 0u);
    }
}

TEST_F(RecordsTest, StorageIsClearedUnlessTheTypeKeepsItsContents)
{
    // Flags of 0 and no allocator: the same missing field that kept 0xEE above now has to read as
    // 0.
    const SegmentRead r = read(sampleFile(F::kIntel), targetDictionary(0));
    Sample s;
    std::memcpy(&s, r.entry(r.root, 2000)->data, sizeof s);
    EXPECT_EQ(s.onlyTarget, 0u);
    EXPECT_EQ(s.b, 4294967295LL);
}

TEST_F(RecordsTest, DamagedStreamsEndTheReadWithTheirCode)
{
    const Dictionary target = targetDictionary(0);
    // Every case starts from the same good file and changes one thing. The first adds a record of
    // 3 bytes with elements of 4, which is no whole number of elements.
    const struct {
        const char* what;
        SampleFile options;
        int code;
    } cases[] = {
        {"record length not a multiple of its type",
         {nullptr, [](F::StreamWriter& s, F::WriterDictionary&) { s.record(2001, 0x9000, {1, 2, 3}, 4); }},
         kUnrecognizedFormat},
        {"stream without its empty record", {nullptr, nullptr, nullptr, false}, kUnexpectedEnd},
        {"census count 0", {nullptr, nullptr, [](F::StreamWriter& s) { s.census.clear(); }}, kBadCensus},
        {"census counts more records than the segment holds",
         {nullptr, nullptr, [](F::StreamWriter& s) { s.census[0].singles = 0x10000000; }},
         kBadCensus},
        {"census names a type the dictionary lacks",
         {nullptr, nullptr, [](F::StreamWriter& s) { s.census[0].type = 4444; }},
         kUnknownRecordType},
        {"record of a type the dictionary lacks",
         {nullptr, [](F::StreamWriter& s, F::WriterDictionary&) { s.record(4444, 0x9000, {1, 2}, 2); }},
         kUnknownRecordType},
        {"field reaching past its record",
         {[](F::WriterDictionary& d) {
              // Fixes the record size while v still has one element. The 1000 elements set
              // afterwards claim 4000 bytes of a 4-byte record, so the case relies on the later
              // layout() in sampleFile() keeping that size.
              d.layout();
              d.field(2001, "v")->count = 1000;
          },
          nullptr},
         kBadDictionary},
        {"unmatched field reaching past its record is passed over",
         {[](F::WriterDictionary& d) {
              // Same damage, but in field 5, which the reader does not have. Only fields that are
              // converted are checked against the record's end, so the read succeeds.
              d.layout();
              d.field(2000, "onlyFile")->count = 1000;
          },
          nullptr},
         0},
        {"type that contains itself",
         {[](F::WriterDictionary& d) {
              d.layout();
              // The new field covers bytes 16 to 31 and the type is enlarged to 32, so it stays
              // within bounds and the nesting itself is what must be refused.
              F::FieldSpec self{9, "self", 2002};
              self.offset = 16;
              self.size = 16;
              d.find(2002)->fields.push_back(self);
              d.find(2002)->size = 32;
          },
          nullptr},
         kBadDictionary},
        {"number in the file where the reader has a structure",
         {[](F::WriterDictionary& d) { d.field(2000, "inner")->type = F::tULong; }, nullptr},
         kBadFormat},
    };
    for (const auto& c : cases)
        EXPECT_EQ(codeOf(sampleFile(F::kIntel, c.options), target), c.code) << c.what;
}

TEST_F(RecordsTest, AFieldReachingPastItsRecordIsToldBeforeTheReadEnds)
{
    diagnosticsText.clear();
    const SampleFile options{[](F::WriterDictionary& d) {
                                 d.layout();
                                 d.field(2001, "v")->count = 1000;
                             },
                             nullptr};
    EXPECT_EQ(codeOf(sampleFile(F::kIntel, options), targetDictionary(0)), kBadDictionary);
    // The code alone does not say which type was at fault, so the message with its number has to
    // reach the sink before the exception ends the read.
    EXPECT_NE(diagnosticsText.find("Error: read exceeded record size.  type = 2001.\n"), std::string::npos)
        << diagnosticsText;
}

TEST_F(RecordsTest, DamagedBytesEndTheReadWithTheirCode)
{
    const Dictionary target = targetDictionary(0);
    const std::vector<uint8_t> good = sampleFile(F::kIntel);
    // Opened only to learn where segment (129, 0) lies; the damage below is applied to copies of
    // the good bytes.
    std::unique_ptr<SFB_Handle> h = open(good);
    const uint64_t body = findSegment(*h, 129, 0)->offset;
    const uint64_t length = findSegment(*h, 129, 0)->length;
    // The segment starts with the 4-byte census offset, and the first preamble follows at byte 8
    // with a 2-byte type and a 2-byte length. Setting the top bit of the type, 0x07D0 to 0x87D0,
    // selects the long form, whose length is then read from bytes not meant for it.
    const struct {
        const char* what;
        uint64_t at;
        uint64_t value;
        int size;
        int code;
    } cases[] = {
        {"census offset past the segment", body, length + 100, 4, kUnexpectedEnd},
        {"preamble shorter than itself", body + 8 + 2, 5, 2, kUnrecognizedFormat},
        {"long record length past the segment", body + 8, 0x8000u | 2000u, 2, kUnexpectedEnd},
        {"record length past the segment", body + 8 + 2, 0xFFFF, 2, kUnexpectedEnd},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = good;
        F::poke(bytes, c.at, c.value, c.size, F::kIntel);
        EXPECT_EQ(codeOf(bytes, target), c.code) << c.what;
    }
    // Cut inside the records: the segment no longer fits the file.
    EXPECT_EQ(codeOf(std::vector<uint8_t>(good.begin(), good.end() - 40), target), kUnexpectedEnd);
}

TEST_F(RecordsTest, ADictionaryMustFitItsHeap)
{
    // The census sizes the dictionary's heap; one that understates its records
    // leaves no room for them.
    F::WriterDictionary d = writerDictionary();
    std::vector<uint8_t> segment = F::dictionarySegment(d, F::kIntel);
    // The census is found through the first four bytes of the segment, and the two bytes after
    // them hold its number of rows, both little-endian.
    const uint32_t censusOffset = segment[0] | (segment[1] << 8) | (segment[2] << 16) | (segment[3] << 24);
    const uint32_t rows = segment[4] | (segment[5] << 8);
    for (uint32_t i = 0; i < rows; ++i)
        for (int at : {2, 6, 10})
            F::poke(segment, censusOffset + 14 * i + at, 0, 4, F::kIntel); // no records, no elements
    // A row has 14 bytes: a 2-byte type and three 4-byte counts at 2, 6 and 10. Only the counts
    // were zeroed, so the types are still known and the size of the heap is what fails.
    F::ContainerWriter c;
    c.segments.push_back({128, 0, F::kIntel, segment});
    std::unique_ptr<SFB_Handle> h = open(c.build());
    try {
        loadDictionary(*h, 128, 0);
        FAIL() << "the dictionary was loaded";
    } catch (const CVLSFileException& e) {
        EXPECT_EQ(e.code(), kAllocationRefused);
        EXPECT_EQ(e.message(), "Memory full.");
    }
    // A failed load must not leave a partly filled dictionary on the handle.
    EXPECT_EQ(h->dictionary, nullptr);
}

TEST_F(RecordsTest, LoadedDictionaryDescribesTheWritersTypes)
{
    // Uses the big-endian file, so numbers read without swapping would give wrong types and counts
    // here.
    std::unique_ptr<SFB_Handle> h = open(sampleFile(F::kMotorola));
    loadDictionary(*h, 128, 0);
    ASSERT_NE(h->dictionary, nullptr);
    const Dictionary& d = *h->dictionary;
    EXPECT_EQ(d.name, "Writer");
    ASSERT_EQ(d.records.size(), 3u);
    const RecordDef* sample = d.find(2000);
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->name, "Sample");
    const FieldDef* values = sample->field(8);
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(values->name, "values");
    EXPECT_EQ(values->pointerType, 2001);
    EXPECT_EQ(values->allocUsedId, 9);
    EXPECT_TRUE(sample->hasReferences);
    // Fields are held in offset order; the nested type's size is resolved.
    const RecordDef* inner = d.find(2002);
    // The writer lists y first, which puts it at the lowest offset although its number is 2 and x
    // has number 1.
    EXPECT_EQ(inner->fields.front().name, "y");
    EXPECT_EQ(sample->field(12)->size, inner->size);
}

TEST(LegacyFieldConversion, EveryConversionTheFormatDefines)
{
    std::string messages;
    // The sink refers to the local string, so the previous one is restored at the end of the test.
    DiagnosticsSink previous = setDiagnosticsSink([&](const std::string& t) { messages += t; });
    struct Case {
        uint16_t from;
        std::vector<uint8_t> bytes; // little-endian source
        uint16_t to;
        std::vector<uint8_t> expected; // host (little-endian) target; empty: untouched
    };
    // Gives the low n bytes of v, lowest first: le(0x8001, 2) is 01 80.
    auto le = [](uint64_t v, int n) {
        std::vector<uint8_t> b(n);
        for (int i = 0; i < n; ++i)
            b[i] = static_cast<uint8_t>(v >> (8 * i));
        return b;
    };
    auto f32 = [&](float v) { return le(F::floatBits(v), 4); };
    // Signed to signed widening keeps the sign, so 0x8001 becomes 0xFFFF8001, while an unsigned
    // source or target fills with zeros and gives 0x00008001. Halves round away from zero: -2.5
    // becomes -3, stored as 0xFFFD, and 7.5 becomes 8.
    const Case cases[] = {
        {kSignedShort, le(0xFFFF, 2), kFloat, f32(-1.0f)},
        {kUnsignedShort, le(0xFFFF, 2), kFloat, f32(65535.0f)},
        {kSignedLong, le(0xFFFFFFFF, 4), kSignedLong8, le(~0ull, 8)},
        {kUnsignedLong, le(0xFFFFFFFF, 4), kSignedLong8, le(0xFFFFFFFF, 8)},
        {kSignedLong, le(0xFFFFFFFF, 4), kUnsignedLong8, le(0xFFFFFFFF, 8)},
        {kSignedShort, le(0x8001, 2), kSignedLong, le(0xFFFF8001, 4)},
        {kUnsignedShort, le(0x8001, 2), kSignedLong, le(0x8001, 4)},
        {kSignedShort, le(0x8001, 2), kUnsignedLong, le(0x8001, 4)},
        {kUnsignedByte, le(0xC8, 1), kUnsignedLong, le(0xC8, 4)},
        {kUnsignedLong, le(0x12345678, 4), kUnsignedShort, le(0x5678, 2)},
        {kFloat, f32(-2.5f), kSignedShort, le(0xFFFD, 2)},
        {kFloat, f32(1e30f), kUnsignedShort, le(0xFFFF, 2)}, // pinned, not undefined
        {kFloat, f32(7.5f), kUnsignedLong, le(8, 4)},
        {kSignedLong8, le(0x0102030405060708, 8), kUnsignedLong8, le(0x0102030405060708, 8)},
        {kDouble, le(F::doubleBits(0.125), 8), kDouble, le(F::doubleBits(0.125), 8)},
        {kSignedByte, le(0x80, 1), kUnsignedByte, le(0x80, 1)},
        {kPointer, le(0xCAFE, 4), kString, le(0xCAFE, 4)},
        // Not converted: the target keeps what it held.
        {kFloat, f32(1.0f), kDouble, {}},
        {kSignedShort, le(5, 2), kSignedLong8, {}},
        {kFloat, f32(1.0f), kUnsignedLong8, {}},
        {kDouble, le(0, 8), kSignedLong, {}},
        {kUnsignedLong, le(9, 4), kPointer, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        const std::size_t targetSize = primitiveType(c.to)->size;
        // The 0x5A fill shows whether the target was written at all; a pair that is not converted
        // must leave each byte as it was.
        std::vector<uint8_t> target(targetSize, 0x5A);
        convertField(c.from, c.to, 1, c.bytes.data(), target.data(), kIntel);
        if (c.expected.empty())
            EXPECT_EQ(target, std::vector<uint8_t>(targetSize, 0x5A));
        else
            EXPECT_EQ(target, c.expected);
        // The same value stored big-endian converts alike.
        std::vector<uint8_t> swapped(c.bytes.rbegin(), c.bytes.rend());
        // Reversing the bytes equals a change of byte order only when they form exactly one value.
        // Pairs without a conversion have no expected bytes to compare.
        if (primitiveType(c.from)->size == c.bytes.size() && !c.expected.empty()) {
            std::vector<uint8_t> t2(targetSize, 0x5A);
            convertField(c.from, c.to, 1, swapped.data(), t2.data(), kMotorola);
            EXPECT_EQ(t2, c.expected);
        }
    }
    // Pairs that are not converted do not throw; the message in the sink is the sign that a value
    // was dropped.
    EXPECT_NE(messages.find("Unsupported conversion in sfx_double().\n"), std::string::npos);
    EXPECT_NE(messages.find("Unsupported conversion in sfx_ulong().\n"), std::string::npos);
    setDiagnosticsSink(previous);
}
