/*
 * Supplies the type definitions that drive record reading: a fixed table of primitives, a
 * hand-built dictionary that describes dictionaries themselves, and the preparation step that
 * makes a dictionary searchable. Lookup of compound types is a binary search over the sorted
 * records, so prepare() has to run before find() can be relied on. Preparation also walks nested
 * types depth first, filling in element sizes and passing the plain, string and reference
 * properties up to the containing record.
 */
#include "Dictionary.h"

#include "Diagnostics.h"
#include "DovraException.h"

#include <algorithm>
#include <array>

namespace Dovra {

namespace {
// Real dictionaries nest a handful of levels; a deeper chain is a damaged file.
constexpr int kMaxNesting = 32;
// Marks a type whose fields are being resolved; meeting it again on the way down means the type
// contains itself. The bit lies outside the RecordFlag values.
constexpr uint16_t kInProgress = 0x8000;

// The row index is the type number, so the rows must stay in the order of PrimitiveType. Strings
// and pointers take 4 bytes because a slot holds a 32-bit address or record id, not a host
// pointer.
std::array<RecordDef, kLastPrimitive + 1> makePrimitives()
{
    struct Row {
        const char* name;
        uint32_t size;
        uint16_t flags;
    };
    static const Row rows[kLastPrimitive + 1] = {
        {"", 0, 0},
        {"signed byte", 1, kPlainNumbers},
        {"unsigned byte", 1, kPlainNumbers},
        {"signed short", 2, kPlainNumbers},
        {"unsigned short", 2, kPlainNumbers},
        {"signed long", 4, kPlainNumbers},
        {"unsigned long", 4, kPlainNumbers},
        {"signed long_8", 8, kPlainNumbers},
        {"unsigned long_8", 8, kPlainNumbers},
        {"float", 4, kPlainNumbers},
        {"double", 8, kPlainNumbers},
        {"16 byte real", 16, kPlainNumbers},
        {"complex", 8, kPlainNumbers},
        {"complex double", 16, kPlainNumbers},
        {"32 byte complex", 32, kPlainNumbers},
        {"string", 4, kPlainNumbers | kHasStrings},
        {"string data", 1, kPlainNumbers},
        {"pointer", 4, 0},
        {"shared pointer", 4, 0},
        {"offset", 4, 0},
        {"shared offset", 4, 0},
        {"enum", 0, kEnumPerField},
    };
    std::array<RecordDef, kLastPrimitive + 1> types;
    for (uint16_t t = 0; t <= kLastPrimitive; ++t) {
        types[t].type = t;
        types[t].name = rows[t].name;
        types[t].size = rows[t].size;
        types[t].flags = static_cast<uint16_t>(rows[t].flags | kResolved);
        types[t].hasReferences = isReference(t);
    }
    return types;
}

// The element size stays 0 here; resolve() takes it from the type when the dictionary is prepared.
FieldDef bootstrapField(uint16_t id, const char* name, uint16_t type, int32_t offset, uint16_t pointerType = 0,
                        uint16_t allocUsedId = 0)
{
    FieldDef f;
    f.type = type;
    f.id = id;
    f.count = 1;
    f.offset = offset;
    f.name = name;
    f.pointerType = pointerType;
    f.allocUsedId = allocUsedId;
    return f;
}

// These offsets and sizes are a fixed layout that buildDictionary() reads back with literal
// numbers, so the two must change together. In a field record, for example, the last field starts
// at 32 and takes 4 bytes, which gives the size of 36.
Dictionary makeBootstrap()
{
    Dictionary d;
    d.type = 0;
    d.version = 1000;
    d.name = "Bootstrap Dictionary";

    RecordDef field;
    field.type = kFieldRecord;
    field.version = 1000;
    field.size = 36;
    field.name = "Field";
    field.fields = {
        bootstrapField(1, "type", kUnsignedShort, 0),
        bootstrapField(2, "ID", kUnsignedShort, 2),
        bootstrapField(3, "count", kUnsignedLong, 4),
        bootstrapField(4, "offset", kSignedLong, 8),
        bootstrapField(5, "name", kString, 12),
        bootstrapField(6, "default", kPointer, 16),
        bootstrapField(7, "size", kUnsignedLong, 20),
        bootstrapField(8, "flags", kUnsignedShort, 24),
        bootstrapField(9, "pointer type", kUnsignedShort, 26),
        bootstrapField(10, "alloc used ID", kUnsignedShort, 28),
        bootstrapField(11, "alloc avail ID", kUnsignedShort, 30),
        bootstrapField(12, "alloc count", kUnsignedLong, 32),
    };

    RecordDef record;
    record.type = kRecordRecord;
    record.version = 1000;
    record.size = 20;
    record.name = "Record";
    // The trailing 4 of "fields" is the id of "number of fields": once links are translated, the
    // element count of the linked array is stored there.
    record.fields = {
        bootstrapField(1, "type", kUnsignedShort, 0),
        bootstrapField(2, "flags", kUnsignedShort, 2),
        bootstrapField(3, "version", kUnsignedShort, 4),
        bootstrapField(4, "number of fields", kUnsignedShort, 6),
        bootstrapField(5, "fields", kPointer, 8, kFieldRecord, 4),
        bootstrapField(6, "size", kUnsignedLong, 12),
        bootstrapField(7, "name", kString, 16),
    };

    RecordDef dictionary;
    dictionary.type = kDictionaryRecord;
    dictionary.version = 1000;
    dictionary.size = 16;
    dictionary.name = "Dictionary";
    dictionary.fields = {
        bootstrapField(1, "type", kUnsignedShort, 0),
        bootstrapField(2, "flags", kUnsignedShort, 2),
        bootstrapField(3, "version", kUnsignedShort, 4),
        bootstrapField(4, "nrecs", kUnsignedShort, 6),
        bootstrapField(5, "records", kPointer, 8, kRecordRecord, 4),
        bootstrapField(6, "name", kString, 12),
    };

    d.records = {field, record, dictionary};
    d.prepare();
    return d;
}
} // namespace

// With duplicate ids, the first in the current field order wins.
const FieldDef* RecordDef::field(uint16_t id) const
{
    for (const FieldDef& f : fields)
        if (f.id == id)
            return &f;
    return nullptr;
}

const RecordDef* primitiveType(uint16_t type)
{
    static const std::array<RecordDef, kLastPrimitive + 1> primitives = makePrimitives();
    return isPrimitive(type) ? &primitives[type] : nullptr;
}

const Dictionary& Dictionary::bootstrap()
{
    static const Dictionary dictionary = makeBootstrap();
    return dictionary;
}

// Type 0 counts as a primitive, so it yields the empty definition rather than null.
const RecordDef* Dictionary::find(uint16_t t) const
{
    if (isPrimitive(t))
        return primitiveType(t);
    auto it = std::lower_bound(records.begin(), records.end(), t,
                               [](const RecordDef& r, uint16_t number) { return r.type < number; });
    return it != records.end() && it->type == t ? &*it : nullptr;
}

RecordDef* Dictionary::findCompound(uint16_t t)
{
    auto it = std::lower_bound(records.begin(), records.end(), t,
                               [](const RecordDef& r, uint16_t number) { return r.type < number; });
    return it != records.end() && it->type == t ? &*it : nullptr;
}

void Dictionary::prepare()
{
    if (mPrepared)
        return;
    // The sort is stable, so of two types with the same number the earlier one stays first, and
    // that is the one the searches return.
    std::stable_sort(records.begin(), records.end(), [](const RecordDef& a, const RecordDef& b) { return a.type < b.type; });
    for (RecordDef& r : records) {
        // The reader walks source fields by rising offset and skips one that starts before the
        // previous converted field ended.
        std::stable_sort(r.fields.begin(), r.fields.end(), [](const FieldDef& a, const FieldDef& b) { return a.offset < b.offset; });
        // What a file says about its own resolution is not trusted.
        r.flags = static_cast<uint16_t>(r.flags & ~(kResolved | kInProgress));
    }
    // This needs the finished sort: resolve() searches the records by number and holds references
    // into the vector, which must not be reordered meanwhile.
    for (RecordDef& r : records)
        resolve(r, 0);
    flags = static_cast<uint16_t>(flags | 1 | 2);
    mPrepared = true;
}

void Dictionary::resolve(RecordDef& record, int depth)
{
    if (record.flags & kResolved)
        return;
    if ((record.flags & kInProgress) || depth > kMaxNesting)
        throw CVLSFileException(kBadDictionary);
    record.flags = static_cast<uint16_t>(record.flags | kInProgress);

    bool plain = true, strings = false, references = false;
    for (FieldDef& f : record.fields) {
        // An enum has no size of its own, so the field's stored size picks an unsigned type: 1
        // gives a byte, 2 a short, anything else a long. It then passes through the primitive
        // branch below.
        if (f.type == kEnum) {
            f.type = f.size == 1 ? kUnsignedByte : f.size == 2 ? kUnsignedShort : kUnsignedLong;
        }
        if (isPrimitive(f.type)) {
            const RecordDef* p = primitiveType(f.type);
            f.size = p->size;
            plain = plain && (p->flags & kPlainNumbers);
            strings = strings || (p->flags & kHasStrings);
            references = references || isReference(f.type);
            continue;
        }
        RecordDef* nested = findCompound(f.type);
        // A missing type is tolerated: the field keeps the size it came with, and the record no
        // longer counts as plain numbers.
        if (!nested) {
            diagnostics("Record type %1d is missing.\n", f.type);
            plain = false;
            continue;
        }
        resolve(*nested, depth + 1);
        // This is the size the nested type declares, not a sum over its fields.
        f.size = nested->size;
        plain = plain && (nested->flags & kPlainNumbers);
        strings = strings || (nested->flags & kHasStrings);
        references = references || nested->hasReferences;
    }
    // Only the computed bits and the progress mark are cleared, so others such as kKeepContents
    // survive.
    uint16_t newFlags = static_cast<uint16_t>(record.flags & ~(kPlainNumbers | kHasStrings | kInProgress));
    if (plain)
        newFlags |= kPlainNumbers;
    if (strings)
        newFlags |= kHasStrings;
    record.flags = static_cast<uint16_t>(newFlags | kResolved);
    record.hasReferences = references;
}

} // namespace Dovra
