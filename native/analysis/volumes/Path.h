// Editable chain of pixel-corner points for drawing and reshaping freehand
// outlines. The chain lives in a fixed array of 65535 nodes with a free list
// and a 1024-bucket lookup by point, so editing never allocates: the array is
// taken once at construction. Node indices are 16 bits; Path::None marks the
// end of a link. Node indices handed in are checked against the array and the
// chain; when the array is full, drawing stops and the section operations
// refuse, leaving the chain as it was.
#pragma once

#include "model/Geometry.h"

#include <cstdint>
#include <vector>

namespace OstrelNative {

class Path
{
public:
    static constexpr uint16_t None = 0xFFFF;
    static constexpr uint16_t Capacity = 0xFFFF;
    static constexpr int32_t BucketCount = 1024;

    Path();
    Path(const Path& other) = default;
    Path& operator=(const Path& other) = default;
    virtual ~Path();

    // Empty chain, empty free list, nothing used; node contents are kept.
    void clear();

    // A node from the free list, else a never-used one; None when all are taken.
    uint16_t allocateNode();
    // Links a new node with the point after the tail; 0, or -1 when the array
    // is full. The node is not entered into the lookup.
    int append(const IntPoint& point);
    // Appends the 4-connected corner steps from the tail to the point; stops
    // silently when the array is full.
    void lineTo(const IntPoint& point);
    // Draws back to the head and drops the old head so that the chain runs
    // round once; false (and the path cleared) when the closing line meets the
    // outline, false (path unchanged) when the array cannot hold it.
    bool close();

    // First node from the head with the point; None when absent.
    uint16_t find(const IntPoint& point) const;
    // Node of the point through the lookup; None when absent.
    uint16_t lookup(const IntPoint& point) const;
    void hashInsert(uint16_t node);
    void unhash(uint16_t node);
    // Empties the lookup and enters nodes 0 to used - 1 in index order.
    void rehash();

    // Nodes from first to last, both counted; to the tail when last never
    // comes; 0 when first is None.
    int32_t countNodes(uint16_t first, uint16_t last) const;
    // Steps until the walk from a reaches b or the walk from b reaches a, both
    // wrapping at the tail; start receives the node whose walk arrived first
    // (a on a tie).
    int32_t shorterArc(uint16_t a, uint16_t b, uint16_t& start) const;
    // Frees the nodes before the given one, which becomes the head.
    void trimHead(uint16_t node);
    // Frees the nodes after first up to and including last; first then links
    // to what followed last.
    void removeBetween(uint16_t first, uint16_t last);

    uint16_t head() const { return mHead; }
    uint16_t tail() const { return mTail; }
    uint16_t used() const { return mUsed; }
    bool isEmpty() const { return mHead == None; }
    // Point and next link of a node taken from the array (index below used).
    IntPoint point(uint16_t node) const;
    uint16_t next(uint16_t node) const;
    // Next node in the chain, the head after the tail.
    uint16_t nextCyclic(uint16_t node) const;

    // Lookup bucket of a point, 0 to BucketCount - 1.
    static uint32_t bucketOf(const IntPoint& point);

private:
    struct Node
    {
        int32_t x;
        int32_t y;
        uint16_t lookupLink;
        uint16_t next;
    };

    friend bool replacePathSection(Path& path, uint16_t p, uint16_t q, const Path& stroke,
                                   uint16_t s, uint16_t t);
    friend bool assignPathSection(Path& path, const Path& stroke, uint16_t s, uint16_t t);

    bool isTaken(uint16_t node) const { return node < mUsed; }
    bool inChain(uint16_t node) const;
    void release(uint16_t node);
    // Free-list nodes plus never-used ones.
    int32_t availableNodes() const;
    uint16_t newNode(const IntPoint& point);

    uint16_t mCapacity = Capacity;
    uint16_t mUsed = 0;
    std::vector<Node> mNodes;
    int32_t mBucketCount = BucketCount;
    std::vector<uint16_t> mBuckets;
    uint16_t mHead = None;
    uint16_t mTail = None;
    uint16_t mFreeList = None;
};

// Replaces the part of the path between nodes p and q by the stroke's nodes
// after s up to t (t excluded): in order when s lies on p's point, reversed
// when it lies on q's. False, with the path unchanged, when s lies on neither,
// a node is not in its chain, or the array cannot hold the copies.
bool replacePathSection(Path& path, uint16_t p, uint16_t q, const Path& stroke, uint16_t s,
                        uint16_t t);

// Makes copies of the stroke's nodes from s up to t (t excluded) the path's
// chain, entered into the lookup; the old chain is released. False, with the
// path unchanged, when the array cannot hold the copies.
bool assignPathSection(Path& path, const Path& stroke, uint16_t s, uint16_t t);

} // namespace OstrelNative
