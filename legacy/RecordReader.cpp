/*
 * Reads one segment of typed records into memory, converting each from the file's layout and byte
 * order to the layout of a target dictionary. A read has three ordered stages: the census
 * announces the types and sets the allocation limit, the records are converted while their old
 * addresses are noted, and the addresses left in reference fields are then replaced by record ids.
 * Both dictionaries must be prepared beforehand. loadDictionary() takes the same path with the
 * bootstrap dictionary on both sides, and its result becomes the source dictionary of later
 * readSegment() calls on that handle.
 */
#include "RecordReader.h"

#include "ByteOrder.h"
#include "Diagnostics.h"
#include "DovraException.h"
#include "TextUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <new>
#include <unordered_map>

namespace Dovra {

namespace {
constexpr int kMaxNesting = 32;
constexpr uint64_t kSmallestRecord = 9; // a preamble and one byte of data
constexpr uint64_t kShortPreamble = 8;
constexpr uint64_t kLongPreamble = 10;
// What one read may allocate: real targets are about as large as the file's
// records; only a damaged dictionary inflates them without bound.
constexpr uint64_t kMaxExpansion = 16;
constexpr uint64_t kAllocationSlack = 1u << 20;

// Pins at the maximum, so an oversized product still fails a limit check instead of wrapping to a
// small number. Dividing first detects the overflow without causing it.
uint64_t saturatingMultiply(uint64_t a, uint64_t b)
{
    if (a != 0 && b > std::numeric_limits<uint64_t>::max() / a)
        return std::numeric_limits<uint64_t>::max();
    return a * b;
}

// Compares b with the room left above a, because a + b could wrap before it was compared.
uint64_t saturatingAdd(uint64_t a, uint64_t b)
{
    return b > std::numeric_limits<uint64_t>::max() - a ? std::numeric_limits<uint64_t>::max() : a + b;
}

// A float rounded to the nearest integer, with values no integer can hold
// pinned instead of left undefined.
int64_t roundedFloat(float value)
{
    // NaN and both infinities become 0; only finite values are pinned to the ends of the range.
    if (!std::isfinite(value))
        return 0;
    const double r = std::round(static_cast<double>(value));
    // The 64-bit limit is about 9.223e18, so cutting off at 9.2e18 keeps the final cast within
    // range.
    if (r <= -9.2e18)
        return std::numeric_limits<int64_t>::min();
    if (r >= 9.2e18)
        return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(r);
}

} // namespace

// Converts n consecutive elements of primitive s, stored in the given byte order, to primitive t
// in host order. Both types must be primitive, since the looked-up definitions are dereferenced at
// once. A pair that is not supported leaves dst as the caller prepared it, which is why callers
// fill in zeros or defaults first.
void convertField(uint16_t s, uint16_t t, uint32_t n, const uint8_t* src, uint8_t* dst, uint8_t order)
{
    const RecordDef* sourceType = primitiveType(s);
    const RecordDef* targetType = primitiveType(t);
    const uint32_t ss = sourceType->size, ts = targetType->size;
    // A type of size 0, such as kNoType or kEnum, has no bytes to read.
    if (n == 0 || ss == 0)
        return;
    switch (t) {
    case kSignedByte:
    case kUnsignedByte:
    case kStringData:
        std::memcpy(dst, src, n);
        return;
    case kSignedShort:
    case kUnsignedShort:
        if (s != kSignedShort && s != kUnsignedShort && s != kSignedLong && s != kUnsignedLong && s != kFloat) {
            diagnostics("Unsupported conversion in sfx_short().\n");
            return;
        }
        // A float is rounded as a 64-bit integer and then cut to its low 16 bits: -1.0 is stored
        // as 0xFFFF, which a signed field reads as -1, and 70000.0 becomes 4464.
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* p = src + std::size_t(i) * ss;
            uint16_t v;
            if (s == kFloat)
                v = static_cast<uint16_t>(static_cast<uint64_t>(roundedFloat(loadFloat(p, order))));
            else if (ss == 2)
                v = load16(p, order);
            else
                v = static_cast<uint16_t>(load32(p, order));
            storeHost(dst + std::size_t(i) * ts, v);
        }
        return;
    case kSignedLong:
        if (s != kSignedShort && s != kUnsignedShort && s != kSignedLong && s != kUnsignedLong) {
            diagnostics("Unsupported conversion in sfx_ulong().\n");
            return;
        }
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* p = src + std::size_t(i) * ss;
            uint32_t v;
            // The source's signedness decides the widening: 0xFFFE becomes -2 from a signed short
            // and 65534 from an unsigned one.
            if (s == kSignedShort)
                v = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(load16(p, order))));
            else if (s == kUnsignedShort)
                v = load16(p, order);
            else
                v = load32(p, order);
            storeHost(dst + std::size_t(i) * ts, v);
        }
        return;
    case kUnsignedLong:
        if (s != kUnsignedByte && s != kSignedShort && s != kUnsignedShort && s != kSignedLong && s != kUnsignedLong &&
            s != kFloat) {
            diagnostics("%s(): Unsupported conversion. from_type %d  from_format %d.\n", "sfx_ulong", s, order);
            return;
        }
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* p = src + std::size_t(i) * ss;
            uint32_t v;
            // For this unsigned target both short types are widened with zeros, so 0xFFFF becomes
            // 65535 whichever of them it came from.
            if (s == kUnsignedByte)
                v = p[0];
            else if (s == kFloat)
                v = static_cast<uint32_t>(static_cast<uint64_t>(roundedFloat(loadFloat(p, order))));
            else if (ss == 2)
                v = load16(p, order);
            else
                v = load32(p, order);
            storeHost(dst + std::size_t(i) * ts, v);
        }
        return;
    case kSignedLong8:
    case kUnsignedLong8:
        // These pairs leave dst untouched without a diagnostic; the other unsupported pairs are
        // reported below.
        if (s == kSignedShort || s == kUnsignedShort || (t == kUnsignedLong8 && s == kFloat))
            return;
        if (s != kSignedLong && s != kUnsignedLong && s != kSignedLong8 && s != kUnsignedLong8) {
            if (t == kSignedLong8)
                diagnostics("Unsupported conversion in sfx_ulong().\n");
            else
                diagnostics("%s(): Unsupported conversion. from_type %d  from_format %d.\n", "sfx_ulong", s, order);
            return;
        }
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* p = src + std::size_t(i) * ss;
            uint64_t v;
            // The sign is extended only when both sides are signed: 0xFFFFFFFF becomes -1 in a
            // signed target but 4294967295 in an unsigned one.
            if (s == kSignedLong && t == kSignedLong8)
                v = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(load32(p, order))));
            else if (ss == 4)
                v = load32(p, order);
            else
                v = load64(p, order);
            storeHost(dst + std::size_t(i) * ts, v);
        }
        return;
    case kFloat:
        if (s != kSignedShort && s != kUnsignedShort && s != kFloat) {
            diagnostics("Unsupported conversion in sfx_float().\n");
            return;
        }
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* p = src + std::size_t(i) * ss;
            float v;
            if (s == kSignedShort)
                v = static_cast<int16_t>(load16(p, order));
            else if (s == kUnsignedShort)
                v = load16(p, order);
            else
                v = loadFloat(p, order);
            storeHost(dst + std::size_t(i) * ts, v);
        }
        return;
    case kDouble:
        if (s != kDouble) {
            diagnostics("Unsupported conversion in sfx_double().\n");
            return;
        }
        for (uint32_t i = 0; i < n; ++i)
            storeHost(dst + std::size_t(i) * ts, loadDouble(src + std::size_t(i) * ss, order));
        return;
    case kString:
    case kPointer:
    case kSharedPointer:
        if (!isReference(s))
            return;
        // The value stored here is still the writer's 32-bit address; translate() turns it into a
        // record id after all records have been read.
        for (uint32_t i = 0; i < n; ++i)
            storeHost(dst + std::size_t(i) * ts, load32(src + std::size_t(i) * ss, order));
        return;
    default:
        diagnostics("Unsupported conversion to type %d.\n", t);
        return;
    }
}

namespace {

// One object serves one read. It keeps references to both dictionaries and the allocator, so these
// must outlive it, and run() moves the result out, so it can be called only once.
class SegmentReader
{
public:
    SegmentReader(SFB_Handle& handle, uint16_t segmentType, uint32_t segmentId, const Dictionary& source,
                  const Dictionary& target, RecordAllocator& allocator)
        : mSource(source), mTarget(target), mAllocator(allocator),
          mStream(openSegment(handle, segmentType, segmentId)), mOrder(mStream.byteOrder())
    {
    }

    // The order is fixed: reading records needs the census counts and the allocation limit, and
    // translation has to wait for the last record because a pointer may lead to one that comes
    // later in the segment.
    SegmentRead run()
    {
        readCensus();
        readRecords();
        translate();
        return std::move(mResult);
    }

private:
    using FieldMap = std::vector<const FieldDef*>;

    // The body starts with two 32-bit numbers, the census offset and its entry count. Each entry
    // takes 14 bytes: a 16-bit type, then singles, multiples and element count in 32 bits each.
    // The stream ends up just past the two numbers, where the first record begins.
    void readCensus()
    {
        uint8_t head[8];
        mStream.readExact(head, sizeof head);
        const uint32_t censusOffset = load32(head, mOrder);
        const uint32_t count = load32(head + 4, mOrder);
        if (count == 0)
            throw CVLSFileException(kBadCensus);
        mStream.position(mStream.bodyStart() + censusOffset);
        const uint64_t bytes = uint64_t(count) * 14;
        // Checked before the table is allocated: a damaged count of 0xFFFFFFFF would otherwise ask
        // for about 60 GB.
        if (bytes > mStream.remaining())
            throw CVLSFileException(kUnexpectedEnd);
        std::vector<uint8_t> table(static_cast<std::size_t>(bytes));
        mStream.readExact(table.data(), table.size());

        // Every record takes at least a preamble and a byte; a census that
        // counts more records than the segment can hold is not believed.
        const uint64_t roomFor = (mStream.bodyEnd() - mStream.bodyStart()) / kSmallestRecord;
        uint64_t records = 0;
        mCensus.resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* p = table.data() + std::size_t(i) * 14;
            CensusEntry& e = mCensus[i];
            e.type = load16(p, mOrder);
            e.singles = load32(p + 2, mOrder);
            e.multiples = load32(p + 6, mOrder);
            e.count = load32(p + 10, mOrder);
            const RecordDef* type = mSource.find(e.type);
            if (!type)
                throw CVLSFileException(kUnknownRecordType);
            // The sum is tested on each turn, so it cannot grow far enough to wrap. A body of 900
            // bytes has room for 100 records, and a census that counts 101 is refused.
            records += uint64_t(e.singles) + e.multiples;
            if (records > roomFor)
                throw CVLSFileException(kBadCensus);
            if (e.type == kStringData) {
                // The address of string data is noted as a pair whatever its length, so both
                // counts merge into one allowance for pairs.
                e.singles += e.multiples;
                e.multiples = 0;
            }
            // Anything that is not purely plain numbers counts here, even an offset, which
            // isReference() does not treat as a reference.
            e.hasReferences = !((type->flags & kPlainNumbers) && !(type->flags & kHasStrings));
        }
        std::stable_sort(mCensus.begin(), mCensus.end(), [](const CensusEntry& a, const CensusEntry& b) {
            return uint64_t(a.singles) + a.multiples > uint64_t(b.singles) + b.multiples;
        });
        // The index stores positions, so it can be built only after the sort. If a type is listed
        // twice, emplace() keeps the first entry, the one with more records.
        for (std::size_t i = 0; i < mCensus.size(); ++i)
            mCensusIndex.emplace(mCensus[i].type, i);
        mStream.position(mStream.bodyStart() + 8);
        // A body of 1 MiB may allocate 16 MiB plus the slack of 1 MiB, 17 MiB in all.
        mAllocationLimit = saturatingAdd(saturatingMultiply(mStream.bodyEnd() - mStream.bodyStart(), kMaxExpansion),
                                         kAllocationSlack);
    }

    CensusEntry* censusOf(uint16_t type)
    {
        auto it = mCensusIndex.find(type);
        return it == mCensusIndex.end() ? nullptr : &mCensus[it->second];
    }

    // Reads records until one whose total length equals its preamble; that empty record ends the
    // list. Each stored record gets an id, its 1-based position in the result, which leaves 0 free
    // to mean no record.
    void readRecords()
    {
        std::vector<uint8_t> data;
        for (;;) {
            uint8_t pre[10];
            mStream.readExact(pre, 8);
            const uint16_t first = load16(pre, mOrder);
            const uint16_t typeNumber = first & 0x7FFF;
            uint64_t total, preamble;
            uint32_t oldAddress;
            // The top bit of the type word selects the long preamble, which has a 32-bit length
            // instead of a 16-bit one and so needs 2 more bytes. For example, 0x8064 is type 100
            // in the long form and 0x0064 the same type in the short form.
            if (!(first & 0x8000)) {
                total = load16(pre + 2, mOrder);
                oldAddress = load32(pre + 4, mOrder);
                preamble = kShortPreamble;
            } else {
                mStream.readExact(pre + 8, 2);
                total = load32(pre + 2, mOrder);
                oldAddress = load32(pre + 6, mOrder);
                preamble = kLongPreamble;
            }
            // The total includes the preamble, so a smaller value would wrap in the unsigned
            // subtraction below.
            if (total < preamble)
                throw CVLSFileException(kUnrecognizedFormat);
            const uint64_t dataLength = total - preamble;
            if (dataLength == 0)
                break;

            // The record must lie in the segment before anything is sized by it.
            if (dataLength > mStream.remaining())
                throw CVLSFileException(kUnexpectedEnd);
            const RecordDef* source = mSource.find(typeNumber);
            if (!source) {
                diagnostics("\nUnknown record type %1d.\n", typeNumber);
                throw CVLSFileException(kUnknownRecordType);
            }
            // Only whole elements are accepted, and size 0 is tested first because it would divide
            // by zero. With a 36-byte type, 72 bytes are two elements and 70 are refused.
            if (source->size == 0 || dataLength % source->size != 0) {
                diagnostics("Bad record size:  size = %1d, type = %1d.\n", static_cast<int>(dataLength), typeNumber);
                throw CVLSFileException(kUnrecognizedFormat);
            }
            const uint32_t count = static_cast<uint32_t>(dataLength / source->size);

            const RecordDef* target = mTarget.find(typeNumber);
            // A type the target does not define is stepped over and gets no id, so references to
            // it later become 0.
            if (!target || target->type == kNoType) {
                mStream.skip(dataLength);
                continue;
            }
            const uint64_t bytes = uint64_t(target->size) * count;
            // The limit applies to the running total of the whole read, measured in target sizes,
            // since a small record in the file may become a large one in memory.
            mAllocated = saturatingAdd(mAllocated, bytes);
            if (mAllocated > mAllocationLimit)
                throw CVLSFileException(kAllocationRefused);
            uint8_t* storage = mAllocator.allocate(bytes, typeNumber, mCensus);
            if (!storage)
                throw CVLSFileException(kAllocationRefused);
            // Clearing gives target fields that have no counterpart in the source a value of zero.
            if (!(target->flags & kKeepContents))
                std::memset(storage, 0, static_cast<std::size_t>(bytes));
            mResult.records.push_back(RecordEntry{storage, typeNumber, count});
            const uint32_t id = static_cast<uint32_t>(mResult.records.size());
            // The root is the first record stored, which need not be the first in the segment if
            // earlier ones were skipped.
            if (id == 1) {
                mResult.root = id;
                mResult.rootCount = count;
                mResult.rootType = typeNumber;
            }
            // Notes the old address for the later translation: a pair for a single element or
            // string data, a triple with the count for an array. A record whose type the census
            // does not list, or that exceeds its counts, is still converted, but references to it
            // become 0.
            if (CensusEntry* census = censusOf(typeNumber)) {
                if (count == 1 || typeNumber == kStringData) {
                    if (census->pairs.size() < census->singles)
                        census->pairs.push_back(AddressPair{oldAddress, id});
                } else if (census->triples.size() < census->multiples) {
                    census->triples.push_back(AddressTriple{oldAddress, id, count});
                }
            }

            data.resize(static_cast<std::size_t>(dataLength));
            mStream.readExact(data.data(), data.size());
            convertRecord(*source, *target, data.data(), storage, count);
        }
    }

    void convertRecord(const RecordDef& source, const RecordDef& target, const uint8_t* src, uint8_t* dst, uint32_t count)
    {
        if (isPrimitive(source.type)) {
            if (!isPrimitive(target.type))
                throw CVLSFileException(kBadFormat);
            convertField(source.type, target.type, count, src, dst, mOrder);
            return;
        }
        if (isPrimitive(target.type)) {
            diagnostics("Unsupported conversion of record type %d.\n", source.type);
            return;
        }
        // Source and target advance by their own sizes, because the same record type may be laid
        // out differently in the two dictionaries.
        for (uint32_t e = 0; e < count; ++e)
            convertCompound(source, target, src + std::size_t(e) * source.size, dst + std::size_t(e) * target.size, 0);
    }

    // Pairs each source field with the target field of the same id, or null if there is none, and
    // caches the list per pair of definitions. The returned reference must stay valid while nested
    // conversions add further lists; std::map guarantees that, whereas a container that moves its
    // elements would not.
    const FieldMap& fieldMap(const RecordDef& source, const RecordDef& target)
    {
        auto key = std::make_pair(&source, &target);
        auto it = mFieldMaps.find(key);
        if (it != mFieldMaps.end())
            return it->second;
        FieldMap map(source.fields.size(), nullptr);
        for (std::size_t i = 0; i < source.fields.size(); ++i)
            map[i] = target.field(source.fields[i].id);
        return mFieldMaps.emplace(key, std::move(map)).first->second;
    }

    // One element: `src` holds source.size bytes, `dst` target.size bytes.
    void convertCompound(const RecordDef& source, const RecordDef& target, const uint8_t* src, uint8_t* dst, int depth)
    {
        if (depth > kMaxNesting)
            throw CVLSFileException(kBadDictionary);
        const FieldMap& map = fieldMap(source, target);
        // Holds the end of the last converted field. A field of 4 bytes at offset 0 makes a
        // following one at offset 2 overlap, and that one is skipped. Starting at 0 also excludes
        // negative offsets. Fields without a counterpart in the target do not advance it.
        int64_t consumed = 0;
        for (std::size_t i = 0; i < source.fields.size(); ++i) {
            const FieldDef& f = source.fields[i];
            if (f.offset < consumed) {
                diagnostics("Field offset out of order. record #%1d, field #%1d.\n", source.type, f.id);
                continue;
            }
            const FieldDef* tf = map[i];
            if (!tf)
                continue;
            const RecordDef* sourceType = mSource.find(f.type);
            const RecordDef* targetType = mTarget.find(tf->type);
            if (!sourceType || !targetType)
                continue;
            // Computed in 64 bits, where even the largest 32-bit count and size cannot wrap. An
            // offset of 8 with 3 elements of 4 bytes ends at 20, which just fits a 20-byte record.
            const uint64_t end = uint64_t(f.offset) + uint64_t(f.count) * f.size;
            // A field reaching past its element would read another record's
            // bytes: the read ends there, with the older reader's note.
            if (end > source.size) {
                diagnostics("Error: read exceeded record size.  type = %1d.\n", source.type);
                throw CVLSFileException(kBadDictionary);
            }
            // The shorter array decides: surplus source elements are dropped, and surplus target
            // elements keep what was filled in beforehand.
            const uint32_t n = std::min(f.count, tf->count);
            uint8_t* out = dst + tf->offset;
            if (isPrimitive(f.type)) {
                if (!isPrimitive(tf->type))
                    throw CVLSFileException(kBadFormat);
                // The default goes in before the conversion, so it remains wherever nothing is
                // converted: if the source has 2 elements and the target 4, the last two keep it.
                // A default whose length does not match the field exactly is replaced by zeros.
                if (&source != &target) {
                    const std::size_t fieldBytes = std::size_t(tf->count) * tf->size;
                    if (tf->defaultValue.size() == fieldBytes)
                        std::memcpy(out, tf->defaultValue.data(), fieldBytes);
                    else
                        std::memset(out, 0, fieldBytes);
                }
                convertField(f.type, tf->type, n, src + f.offset, out, mOrder);
            } else if (isPrimitive(tf->type)) {
                diagnostics("Unsupported conversion of field #%1d of record #%1d.\n", f.id, source.type);
            } else {
                for (uint32_t k = 0; k < n; ++k)
                    convertCompound(*sourceType, *targetType, src + f.offset + std::size_t(k) * f.size,
                                    out + std::size_t(k) * tf->size, depth + 1);
            }
            consumed = static_cast<int64_t>(end);
        }
    }

    // Finds the id and element count of the record that began at an old address. The binary
    // searches need the order translate() sets up first. Only the exact start address matches, so
    // a pointer into the middle of an array is not found. String data is held as pairs, so its
    // count comes back as 1 whatever its length.
    bool lookup(uint16_t pointedType, uint32_t oldAddress, uint32_t& id, uint32_t& count)
    {
        const CensusEntry* census = censusOf(pointedType);
        if (census) {
            auto pair = std::lower_bound(census->pairs.begin(), census->pairs.end(), oldAddress,
                                         [](const AddressPair& p, uint32_t a) { return p.oldAddress < a; });
            if (pair != census->pairs.end() && pair->oldAddress == oldAddress) {
                id = pair->id;
                count = 1;
                return true;
            }
            auto triple = std::lower_bound(census->triples.begin(), census->triples.end(), oldAddress,
                                           [](const AddressTriple& t, uint32_t a) { return t.oldAddress < a; });
            if (triple != census->triples.end() && triple->oldAddress == oldAddress) {
                id = triple->id;
                count = triple->count;
                return true;
            }
        }
        id = 0;
        count = 0;
        return false;
    }

    // Stores an element count in the sibling field with the given id, where id 0 means there is
    // none. Narrow fields keep only the low bits: 300 becomes 44 in a byte.
    void setRelated(const RecordDef& type, uint8_t* element, uint16_t fieldId, uint32_t value)
    {
        const FieldDef* f = fieldId ? type.field(fieldId) : nullptr;
        if (!f)
            return;
        uint8_t* p = element + f->offset;
        switch (f->type) {
        case kSignedByte:
        case kUnsignedByte:
            *p = static_cast<uint8_t>(value);
            break;
        case kSignedShort:
        case kUnsignedShort:
            storeHost(p, static_cast<uint16_t>(value));
            break;
        case kSignedLong:
        case kUnsignedLong:
            storeHost(p, value);
            break;
        case kSignedLong8:
        case kUnsignedLong8:
            storeHost(p, static_cast<uint64_t>(value));
            break;
        default:
            diagnostics("sf_set_related() for non integral type.\n");
            break;
        }
    }

    // Replaces each 4-byte address in place by a record id. A null or unknown address gives id 0
    // and count 0. The slots of one field share the same count fields, so the last slot decides
    // their value. The field may be null only when the owner is null too.
    void translateElements(uint8_t* p, uint32_t count, uint16_t pointedType, const RecordDef* owner, const FieldDef* field,
                           uint8_t* ownerElement)
    {
        for (uint32_t k = 0; k < count; ++k) {
            uint8_t* slot = p + std::size_t(k) * 4;
            const uint32_t oldAddress = loadHost<uint32_t>(slot);
            uint32_t id = 0, elements = 0;
            if (oldAddress != 0)
                lookup(pointedType, oldAddress, id, elements);
            storeHost(slot, id);
            if (owner && !(field->flags & kNoRelatedCounts)) {
                setRelated(*owner, ownerElement, field->allocUsedId, elements);
                setRelated(*owner, ownerElement, field->allocAvailId, elements);
            }
        }
    }

    // Walks the target layout, since the data has already been converted. A nested element becomes
    // the owner for its own fields, because count field ids are looked up in the type that
    // directly contains the reference.
    void translateElement(const RecordDef& type, uint8_t* element, int depth)
    {
        if (depth > kMaxNesting)
            throw CVLSFileException(kBadDictionary);
        for (const FieldDef& f : type.fields) {
            uint8_t* p = element + f.offset;
            if (f.type == kString) {
                translateElements(p, f.count, kStringData, &type, &f, element);
            } else if (f.type == kPointer || f.type == kSharedPointer) {
                translateElements(p, f.count, f.pointerType, &type, &f, element);
            } else if (!isPrimitive(f.type)) {
                const RecordDef* nested = mTarget.find(f.type);
                // Nested types without references are passed over, which spares walking their
                // elements.
                if (nested && nested->hasReferences)
                    for (uint32_t k = 0; k < f.count; ++k)
                        translateElement(*nested, p + std::size_t(k) * f.size, depth + 1);
            }
        }
    }

    // Every record read is re-linked, so no stale address of the writer's
    // memory is left in a reference field.
    void translate()
    {
        // Addresses were noted in file order, while lookup() searches by address, so the sort must
        // come before the first translation.
        for (CensusEntry& e : mCensus) {
            std::sort(e.pairs.begin(), e.pairs.end(),
                      [](const AddressPair& a, const AddressPair& b) { return a.oldAddress < b.oldAddress; });
            std::sort(e.triples.begin(), e.triples.end(),
                      [](const AddressTriple& a, const AddressTriple& b) { return a.oldAddress < b.oldAddress; });
        }
        for (RecordEntry& record : mResult.records) {
            const RecordDef* type = mTarget.find(record.type);
            if (record.type == kString) {
                translateElements(record.data, record.count, kStringData, nullptr, nullptr, nullptr);
            } else if (record.type == kPointer || record.type == kSharedPointer) {
                // A bare pointer array does not say what it points to.
                std::memset(record.data, 0, std::size_t(record.count) * 4);
            } else if (type && !isPrimitive(type->type) && type->hasReferences) {
                for (uint32_t e = 0; e < record.count; ++e)
                    translateElement(*type, record.data + std::size_t(e) * type->size, 0);
            }
        }
    }

    const Dictionary& mSource;
    const Dictionary& mTarget;
    RecordAllocator& mAllocator;
    // Must stay declared before mOrder: members are initialised in declaration order, and mOrder
    // is read from the stream.
    SegmentStream mStream;
    uint8_t mOrder;
    Census mCensus;
    std::unordered_map<uint16_t, std::size_t> mCensusIndex;
    std::map<std::pair<const RecordDef*, const RecordDef*>, FieldMap> mFieldMaps;
    uint64_t mAllocated = 0;
    uint64_t mAllocationLimit = 0;
    SegmentRead mResult;
};

// Without a caller's allocator, a heap is created and handed over in the result, so the record
// data lives as long as the result does. With one, the storage stays empty, and the allocator has
// to outlive every use of the records.
SegmentRead readWith(SFB_Handle& handle, uint16_t segmentType, uint32_t segmentId, const Dictionary& source,
                     const Dictionary& target, RecordAllocator* allocator)
{
    std::unique_ptr<RecordAllocator> own;
    if (!allocator) {
        own = std::make_unique<HeapAllocator>();
        allocator = own.get();
    }
    SegmentReader reader(handle, segmentType, segmentId, source, target, *allocator);
    SegmentRead result = reader.run();
    result.storage = std::move(own);
    return result;
}

// An id of 0, or one that belongs to a record of another type, gives an empty text.
std::string textOf(const SegmentRead& read, uint32_t id)
{
    const RecordEntry* e = read.entry(id, kStringData);
    return e ? fixedText(e->data, e->count) : std::string();
}

// Builds a dictionary from records read with the bootstrap layout, so the offsets below are those
// set in makeBootstrap(), with numbers in host order and references already turned into ids. Texts
// and numbers are copied, so the result does not depend on the storage of the read. It still has
// to be prepared.
std::unique_ptr<Dictionary> buildDictionary(const SegmentRead& read)
{
    const RecordEntry* root = read.entry(read.root, kDictionaryRecord);
    if (!root || root->count < 1)
        throw CVLSFileException(kBadDictionary);
    const uint8_t* d = root->data;
    auto dictionary = std::make_unique<Dictionary>();
    dictionary->type = loadHost<uint16_t>(d);
    dictionary->version = loadHost<uint16_t>(d + 4);
    // By now this is no longer the number from the file: translation has overwritten it with the
    // element count of the linked record array, or 0 if the address was not found. A dangling
    // pointer therefore gives an empty dictionary.
    const uint16_t nrecs = loadHost<uint16_t>(d + 6);
    dictionary->name = textOf(read, loadHost<uint32_t>(d + 12));
    if (nrecs == 0)
        return dictionary;
    const RecordEntry* records = read.entry(loadHost<uint32_t>(d + 8), kRecordRecord);
    // A count beyond the elements really read is refused, never followed.
    if (!records || records->count < nrecs)
        throw CVLSFileException(kBadDictionary);
    dictionary->records.resize(nrecs);
    for (uint16_t r = 0; r < nrecs; ++r) {
        const uint8_t* p = records->data + std::size_t(r) * 20;
        RecordDef& def = dictionary->records[r];
        def.type = loadHost<uint16_t>(p);
        def.flags = loadHost<uint16_t>(p + 2);
        def.version = loadHost<uint16_t>(p + 4);
        // Like nrecs, this was set during translation from the linked field array.
        const uint16_t nfields = loadHost<uint16_t>(p + 6);
        def.size = loadHost<uint32_t>(p + 12);
        def.name = textOf(read, loadHost<uint32_t>(p + 16));
        if (nfields == 0)
            continue;
        const RecordEntry* fields = read.entry(loadHost<uint32_t>(p + 8), kFieldRecord);
        if (!fields || fields->count < nfields)
            throw CVLSFileException(kBadDictionary);
        def.fields.resize(nfields);
        for (uint16_t k = 0; k < nfields; ++k) {
            const uint8_t* q = fields->data + std::size_t(k) * 36;
            FieldDef& f = def.fields[k];
            f.type = loadHost<uint16_t>(q);
            f.id = loadHost<uint16_t>(q + 2);
            f.count = loadHost<uint32_t>(q + 4);
            f.offset = loadHost<int32_t>(q + 8);
            f.name = textOf(read, loadHost<uint32_t>(q + 12));
            f.size = loadHost<uint32_t>(q + 20);
            f.flags = loadHost<uint16_t>(q + 24);
            f.pointerType = loadHost<uint16_t>(q + 26);
            f.allocUsedId = loadHost<uint16_t>(q + 28);
            f.allocAvailId = loadHost<uint16_t>(q + 30);
            f.allocCount = loadHost<uint32_t>(q + 32);
        }
    }
    return dictionary;
}
} // namespace

RecordAllocator::~RecordAllocator() = default;

// Creates an allocator with a budget drawn from the census. It keeps only a pointer to the
// dictionary, which must outlive it.
std::unique_ptr<HeapAllocator> HeapAllocator::forCensus(const Dictionary& source)
{
    auto heap = std::make_unique<HeapAllocator>();
    heap->mBudgetSource = &source;
    return heap;
}

uint8_t* HeapAllocator::allocate(uint64_t bytes, uint16_t /*type*/, const Census& census)
{
    if (mBudgetSource) {
        // Worked out on the first call, when the census is available, and then kept. Ten elements
        // of 36 bytes in 2 records give 1024 + 360 + 32 = 1416.
        if (!mBudgetKnown) {
            uint64_t total = 1024;
            for (const CensusEntry& e : census) {
                const RecordDef* type = mBudgetSource->find(e.type);
                const uint64_t size = type ? type->size : 0;
                total = saturatingAdd(total, saturatingMultiply(e.count, size));
                total = saturatingAdd(total, saturatingMultiply(uint64_t(e.singles) + e.multiples, 16));
            }
            mBudget = total;
            mBudgetKnown = true;
        }
        // Sub-blocks are whole multiples of 8 with an 8-byte header, at least 16.
        const uint64_t cost = std::max<uint64_t>(16, saturatingAdd(bytes, 7) / 8 * 8 + 8);
        // A request for 20 bytes costs 24 + 8 = 32, and one for 0 bytes the minimum of 16. mUsed
        // stays within mBudget, so the subtraction cannot wrap.
        if (cost > mBudget - mUsed)
            return nullptr;
        mUsed += cost;
    }
    if (bytes > std::numeric_limits<std::size_t>::max() / 2)
        return nullptr;
    // At least one byte is requested, so null means failure even for an empty record. The nothrow
    // form turns exhausted memory into null, which the reader reports as kAllocationRefused.
    uint8_t* block = new (std::nothrow) uint8_t[std::max<std::size_t>(1, static_cast<std::size_t>(bytes))]();
    if (!block)
        return nullptr;
    mBlocks.emplace_back(block);
    return block;
}

// Ids start at 1, so id 1 is records[0]. Checking the type as well keeps a caller from reading a
// record with the wrong layout.
const RecordEntry* SegmentRead::entry(uint32_t id, uint16_t type) const
{
    if (id == 0 || id > records.size())
        return nullptr;
    const RecordEntry& e = records[id - 1];
    return e.type == type ? &e : nullptr;
}

// A null target, or a handle without a dictionary, falls back to the bootstrap dictionary on that
// side.
SegmentRead readSegment(SFB_Handle& handle, uint16_t segmentType, uint32_t segmentId, const Dictionary* target,
                        RecordAllocator* allocator)
{
    const Dictionary& source = handle.dictionary ? *handle.dictionary : Dictionary::bootstrap();
    const Dictionary& into = target ? *target : Dictionary::bootstrap();
    // An unsorted dictionary would mislead the binary search in find(), and its element sizes
    // would not yet be resolved.
    if (!source.isPrepared() || !into.isPrepared())
        throw CVLSFileException(kBadDictionary);
    return readWith(handle, segmentType, segmentId, source, into, allocator);
}

void loadDictionary(SFB_Handle& handle, uint16_t segmentType, uint32_t segmentId)
{
    // The heap is a local here, so it must live until buildDictionary() has copied what it needs.
    std::unique_ptr<HeapAllocator> heap = HeapAllocator::forCensus(Dictionary::bootstrap());
    SegmentRead read = readWith(handle, segmentType, segmentId, Dictionary::bootstrap(), Dictionary::bootstrap(), heap.get());
    std::unique_ptr<Dictionary> dictionary = buildDictionary(read);
    // Prepared before it is attached, so a dictionary that fails here throws and the handle keeps
    // the one it had.
    dictionary->prepare();
    handle.dictionary = std::move(dictionary);
}

} // namespace Dovra
