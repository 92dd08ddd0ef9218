// Reading a record-stream segment into memory laid out by the reader's own
// dictionary. Each record of the file is converted field by field (matched by
// field number, converted between types and byte orders) into storage that an
// allocator hands out; references between records are then re-linked.
//
// In memory a reference field holds a record id: 0 for none, otherwise the
// position (from 1) of the record in the read's record list. Ids are resolved
// through that list, whose entries carry type and element count, so a
// reference can never lead outside what was really read.
#pragma once

#include "Container.h"
#include "Dictionary.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Dovra {

struct AddressPair {
    uint32_t oldAddress;
    uint32_t id;
};
struct AddressTriple {
    uint32_t oldAddress;
    uint32_t id;
    uint32_t count;
};

// One census table entry with the records found for it.
struct CensusEntry {
    uint16_t type = 0;
    uint32_t singles = 0;
    uint32_t multiples = 0;
    uint32_t count = 0;
    bool hasReferences = false;
    std::vector<AddressPair> pairs;
    std::vector<AddressTriple> triples;
};
using Census = std::vector<CensusEntry>;

class RecordAllocator
{
public:
    virtual ~RecordAllocator();
    // Storage of at least `bytes` bytes for a record of that target type, or
    // null, which ends the read with "Memory full." (code 9). The storage
    // belongs to the allocator.
    virtual uint8_t* allocate(uint64_t bytes, uint16_t type, const Census& census) = 0;
};

// Zeroed memory from the general heap, owned until the allocator goes. With a
// budget it behaves like a fixed heap sized from the segment's census: the
// dictionary segment must fit in it.
class HeapAllocator : public RecordAllocator
{
public:
    HeapAllocator() = default;
    // Budget from the census: the records' total size, 16 bytes per record
    // and 1,024 more, measured in the source dictionary's sizes.
    static std::unique_ptr<HeapAllocator> forCensus(const Dictionary& source);
    uint8_t* allocate(uint64_t bytes, uint16_t type, const Census& census) override;

private:
    std::vector<std::unique_ptr<uint8_t[]>> mBlocks;
    const Dictionary* mBudgetSource = nullptr;
    bool mBudgetKnown = false;
    uint64_t mBudget = 0;
    uint64_t mUsed = 0;
};

struct RecordEntry {
    uint8_t* data = nullptr;
    uint16_t type = 0;
    uint32_t count = 0;
};

struct SegmentRead {
    uint32_t root = 0;
    uint32_t rootCount = 0;
    uint16_t rootType = 0;
    std::vector<RecordEntry> records;
    // Storage of a read made without an allocator of the caller's.
    std::unique_ptr<RecordAllocator> storage;

    // The record of a reference id, when it is one of `type`; else null.
    const RecordEntry* entry(uint32_t id, uint16_t type) const;
};

// Converts n elements of primitive type `sourceType`, stored in byte order
// `order`, into n elements of primitive type `targetType` in host order.
// Conversions the format does not define leave the target as it was and are
// reported on the diagnostics output only.
void convertField(uint16_t sourceType, uint16_t targetType, uint32_t n, const uint8_t* source, uint8_t* target,
                  uint8_t order);

// Reads the segment. Without a target dictionary the bootstrap dictionary is
// the target; the source is the file's loaded dictionary, else the bootstrap.
SegmentRead readSegment(SFB_Handle& handle, uint16_t segmentType, uint32_t segmentId, const Dictionary* target,
                        RecordAllocator* allocator);

// Reads the file's dictionary from that segment and keeps it with the handle.
void loadDictionary(SFB_Handle& handle, uint16_t segmentType, uint32_t segmentId);

} // namespace Dovra
