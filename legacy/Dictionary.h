// Dictionaries of record types. A record stream is self-describing: the file
// carries its writer's dictionary, and the reader brings its own for the
// records it wants; records are matched by type number and fields by field
// number. Types 0-21 are primitives that every dictionary knows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Dovra {

enum PrimitiveType : uint16_t {
    kNoType = 0,
    kSignedByte = 1,
    kUnsignedByte = 2,
    kSignedShort = 3,
    kUnsignedShort = 4,
    kSignedLong = 5,
    kUnsignedLong = 6,
    kSignedLong8 = 7,
    kUnsignedLong8 = 8,
    kFloat = 9,
    kDouble = 10,
    kReal16 = 11,
    kComplex = 12,
    kComplexDouble = 13,
    kComplex32 = 14,
    kString = 15,
    kStringData = 16,
    kPointer = 17,
    kSharedPointer = 18,
    kOffset = 19,
    kSharedOffset = 20,
    kEnum = 21,
    kLastPrimitive = 21,
};

enum RecordFlag : uint16_t {
    kPlainNumbers = 1,
    kHasStrings = 2,
    kResolved = 4,
    // Records of the type are read into storage that keeps what it held.
    kKeepContents = 16,
    kEnumPerField = 64,
};

enum FieldFlag : uint16_t { kNoRelatedCounts = 2 };

// The bootstrap dictionary's own record types.
enum BootstrapType : uint16_t { kFieldRecord = 100, kRecordRecord = 101, kDictionaryRecord = 102 };

inline bool isPrimitive(uint16_t type) { return type <= kLastPrimitive; }
inline bool isReference(uint16_t type) { return type == kString || type == kPointer || type == kSharedPointer; }

struct FieldDef {
    uint16_t type = 0;
    uint16_t id = 0;
    uint32_t count = 0;
    int32_t offset = 0;
    std::string name;
    // count x size bytes of the default value in host order, or empty (zeros).
    std::vector<uint8_t> defaultValue;
    uint32_t size = 0;
    uint16_t flags = 0;
    uint16_t pointerType = 0;
    uint16_t allocUsedId = 0;
    uint16_t allocAvailId = 0;
    uint32_t allocCount = 0;
};

struct RecordDef {
    uint16_t type = 0;
    uint16_t flags = 0;
    uint16_t version = 0;
    std::vector<FieldDef> fields;
    uint32_t size = 0;
    std::string name;
    // Some field, directly or in a nested type, refers to other records.
    bool hasReferences = false;

    const FieldDef* field(uint16_t id) const;
};

// The definition of a primitive type (0-21); null above.
const RecordDef* primitiveType(uint16_t type);

class Dictionary
{
public:
    uint16_t type = 0;
    uint16_t flags = 0;
    uint16_t version = 0;
    std::string name;
    std::vector<RecordDef> records;

    // Sorts the types by number and the fields by offset, and resolves every
    // field's element size and every type's flags. Idempotent. A type that
    // contains itself, or nests too deep to be real, makes the dictionary bad.
    void prepare();
    bool isPrepared() const { return mPrepared; }

    // Primitives for 0-21, else the compound type of that number, or null.
    const RecordDef* find(uint16_t type) const;

    // The built-in dictionary that reads a file's dictionary.
    static const Dictionary& bootstrap();

private:
    void resolve(RecordDef& record, int depth);
    RecordDef* findCompound(uint16_t type);
    bool mPrepared = false;
};

} // namespace Dovra
