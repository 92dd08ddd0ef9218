/*
 * Keeps a chain of corners as numbered nodes in one fixed array, linked through next from mHead to
 * mTail. Nodes are taken from the free list or from the unused end of the array, and edits give
 * dropped nodes back to the free list. A second set of links, the hash buckets, finds nodes by
 * coordinates; append and lineTo do not enter their nodes there, while the two section functions
 * do. A node has to leave its bucket before it is released, since a reused node gets new
 * coordinates and fresh links.
 */
#include "volumes/Path.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace OstrelNative {

Path::Path()
    : mNodes(Capacity), mBuckets(BucketCount, None)
{
    // Untouched nodes read as (-1, -1) with no links.
    std::memset(static_cast<void*>(mNodes.data()), 0xFF, mNodes.size() * sizeof(Node));
}

Path::~Path() = default;

// Leaves the old coordinates in the array; resetting mUsed and the free list is enough, because
// allocateNode resets the links of a node when it is handed out again.
void Path::clear()
{
    mHead = None;
    mTail = None;
    mFreeList = None;
    mUsed = 0;
    std::fill(mBuckets.begin(), mBuckets.end(), None);
}

// Reuses released nodes before touching new ones, and returns None when both sources are
// exhausted. The node belongs to neither the chain nor a bucket yet.
uint16_t Path::allocateNode()
{
    uint16_t node = None;
    if (mFreeList != None) {
        node = mFreeList;
        mFreeList = mNodes[node].next;
    } else if (mUsed < mCapacity) {
        node = mUsed++;
    } else {
        return None;
    }
    mNodes[node].lookupLink = None;
    mNodes[node].next = None;
    return node;
}

uint16_t Path::newNode(const IntPoint& p)
{
    const uint16_t node = allocateNode();
    if (node != None) {
        mNodes[node].x = p.x;
        mNodes[node].y = p.y;
    }
    return node;
}

// Returns -1 and leaves the chain as it was when no node is left. The new node already has no
// successor, so it can become the tail at once.
int Path::append(const IntPoint& p)
{
    const uint16_t node = newNode(p);
    if (node == None)
        return -1;
    if (mHead == None)
        mHead = node;
    else
        mNodes[mTail].next = node;
    mTail = node;
    return 0;
}

// Appends the corners from the tail to the target, without repeating the tail. The line moves in x
// or y but not both at once, since Lasso refuses diagonal moves, and so adds |dx| + |dy| nodes if
// there is room.
void Path::lineTo(const IntPoint& target)
{
    if (mHead == None) {
        append(target);
        return;
    }
    int32_t x = mNodes[mTail].x;
    int32_t y = mNodes[mTail].y;
    if (x == target.x && y == target.y)
        return;

    // 64-bit so that far-apart corners cannot overflow the differences; the
    // loops end early anyway once the array is full.
    int64_t dx = int64_t(target.x) - x;
    int64_t dy = int64_t(target.y) - y;
    const int32_t sx = dx < 0 ? -1 : 1;
    const int32_t sy = dy < 0 ? -1 : 1;
    dx = std::llabs(dx);
    dy = std::llabs(dy);

    if (dx < dy) {
        int64_t error = dy / 2;
        for (int64_t i = 0; i < dy; ++i) {
            y += sy;
            if (append({x, y}) < 0)
                return;
            error += dx;
            if (error >= dy) {
                x += sx;
                if (append({x, y}) < 0)
                    return;
                error -= dy;
            }
        }
    } else {
        // From (0, 0) to (3, 1) the error starts at 1 and reaches 3 after the second x step, so
        // the chain runs (1, 0), (2, 0), (2, 1), (3, 1). Starting at half the length puts the
        // sideways step near the middle.
        int64_t error = dx / 2;
        for (int64_t i = 0; i < dx; ++i) {
            x += sx;
            if (append({x, y}) < 0)
                return;
            error += dy;
            if (error >= dx) {
                y += sy;
                if (append({x, y}) < 0)
                    return;
                error -= dx;
            }
        }
    }
}

// Returns false for a chain of fewer than two nodes. If room runs out the chain keeps its former
// nodes, but if the closing line meets a corner already in use the whole path is cleared.
bool Path::close()
{
    if (mHead == mTail)
        return false;
    const IntPoint start = point(mHead);
    if (start == point(mTail))
        return true;

    const uint16_t oldTail = mTail;
    lineTo(start);
    if (point(mTail) != start) {
        // The array ran out before the line reached the head: take the partial
        // line back rather than keep an open chain.
        if (mTail != oldTail)
            removeBetween(oldTail, mTail);
        return false;
    }
    // The line has put a second node on the first corner, so the old head goes. This must precede
    // the check below, where find would otherwise return the old head for the new tail and reject
    // the path.
    trimHead(mNodes[mHead].next);

    // find returns the first match from the head, so a different node here means that the closing
    // line touches the earlier chain or itself.
    for (uint16_t n = mNodes[oldTail].next; n != None; n = mNodes[n].next) {
        if (find(point(n)) != n) {
            clear();
            return false;
        }
    }
    return true;
}

// Walks the chain, so it also sees nodes that were not entered in the buckets; the cost grows with
// the length of the chain.
uint16_t Path::find(const IntPoint& p) const
{
    int32_t guard = mCapacity;
    for (uint16_t n = mHead; n != None && guard-- > 0; n = mNodes[n].next) {
        if (mNodes[n].x == p.x && mNodes[n].y == p.y)
            return n;
    }
    return None;
}

// The shift leaves 10 bits, so the result is 0..1023 and the bucket array must have at least 1024
// entries. Different corners may share a bucket, which is why lookup compares the coordinates as
// well.
uint32_t Path::bucketOf(const IntPoint& p)
{
    const uint32_t key = (static_cast<uint32_t>(p.y) << 16) | static_cast<uint32_t>(p.x);
    return ((key - 1153374642u) * 2718281828u) >> 22;
}

// Sees hashed nodes only. When several share a corner, the one entered last is found first,
// because hashInsert puts nodes at the front.
uint16_t Path::lookup(const IntPoint& p) const
{
    int32_t guard = mCapacity;
    for (uint16_t n = mBuckets[bucketOf(p)]; n != None && guard-- > 0; n = mNodes[n].lookupLink) {
        if (mNodes[n].x == p.x && mNodes[n].y == p.y)
            return n;
    }
    return None;
}

void Path::hashInsert(uint16_t node)
{
    if (!isTaken(node))
        return;
    // Entering a node twice would make its bucket list run in a circle.
    unhash(node);
    uint16_t& first = mBuckets[bucketOf(point(node))];
    mNodes[node].lookupLink = first;
    first = node;
}

// Finds the bucket from the node's coordinates, so these must not change while it is hashed. A
// node that is in no bucket is left alone, which lets edits call this without checking.
void Path::unhash(uint16_t node)
{
    if (!isTaken(node))
        return;
    // Pointing at the link rather than the node lets the first entry and later ones be removed the
    // same way.
    uint16_t* link = &mBuckets[bucketOf(point(node))];
    int32_t guard = mCapacity;
    while (*link != None && guard-- > 0) {
        if (*link == node) {
            *link = mNodes[node].lookupLink;
            mNodes[node].lookupLink = None;
            return;
        }
        link = &mNodes[*link].lookupLink;
    }
}

void Path::rehash()
{
    std::fill(mBuckets.begin(), mBuckets.end(), None);
    for (uint16_t n = 0; n < mUsed; ++n) {
        uint16_t& first = mBuckets[bucketOf(point(n))];
        mNodes[n].lookupLink = first;
        first = n;
    }
}

// Counts both ends. If last does not follow first, as with None, the count runs to the end of the
// chain.
int32_t Path::countNodes(uint16_t first, uint16_t last) const
{
    if (!isTaken(first))
        return 0;
    int32_t count = 0;
    for (uint16_t n = first; n != None && count < mCapacity; n = mNodes[n].next) {
        ++count;
        if (n == last)
            break;
    }
    return count;
}

// Treats the chain as a ring by following the tail with the head.
uint16_t Path::nextCyclic(uint16_t node) const
{
    const uint16_t n = next(node);
    return n != None ? n : mHead;
}

// Walks from both nodes in step until one reaches the other. In a ring of 10 with a at 2 and b at
// 9, the walk from b arrives after 3 steps, so start is b and the result 3. On a tie a wins, as it
// is tested first; equal nodes or nodes outside the chain give 0.
int32_t Path::shorterArc(uint16_t a, uint16_t b, uint16_t& start) const
{
    start = a;
    if (a == b || !inChain(a) || !inChain(b))
        return 0;
    uint16_t fromA = a;
    uint16_t fromB = b;
    for (int32_t steps = 1; steps <= mCapacity; ++steps) {
        fromA = nextCyclic(fromA);
        fromB = nextCyclic(fromB);
        if (fromA == b)
            return steps;
        if (fromB == a) {
            start = b;
            return steps;
        }
    }
    return 0;
}

// Drops the nodes before the given one, which becomes the head. The membership test ensures that
// the loop meets it before the chain ends.
void Path::trimHead(uint16_t node)
{
    if (node == mHead || !inChain(node))
        return;
    uint16_t n = mHead;
    while (n != node) {
        const uint16_t following = mNodes[n].next;
        unhash(n);
        release(n);
        n = following;
    }
    mHead = node;
}

// Removes the nodes after first up to and including last: in 4, 7, 2, 9, removing between 4 and 2
// leaves 4, 9.
void Path::removeBetween(uint16_t first, uint16_t last)
{
    if (!inChain(first) || first == last)
        return;
    // last must follow first, or the walk below would run off the chain.
    bool found = false;
    int32_t guard = mCapacity;
    for (uint16_t n = mNodes[first].next; n != None && guard-- > 0; n = mNodes[n].next) {
        if (n == last) {
            found = true;
            break;
        }
    }
    if (!found)
        return;

    // Read before the loop, because release overwrites next with the free list link.
    const uint16_t after = mNodes[last].next;
    uint16_t n = mNodes[first].next;
    for (;;) {
        const uint16_t following = mNodes[n].next;
        unhash(n);
        release(n);
        if (n == last)
            break;
        n = following;
    }
    mNodes[first].next = after;
    if (mTail == last)
        mTail = first;
}

// Gives (-1, -1) for None or another number past the array. A real corner can have the same
// coordinates, so test the node number, not the point.
IntPoint Path::point(uint16_t node) const
{
    if (node >= mCapacity)
        return IntPoint{-1, -1};
    return IntPoint{mNodes[node].x, mNodes[node].y};
}

// For a released node this is the next free node, not a chain neighbour; read it before releasing.
uint16_t Path::next(uint16_t node) const
{
    return node < mCapacity ? mNodes[node].next : None;
}

bool Path::inChain(uint16_t node) const
{
    if (!isTaken(node))
        return false;
    int32_t guard = mCapacity;
    for (uint16_t n = mHead; n != None && guard-- > 0; n = mNodes[n].next) {
        if (n == node)
            return true;
    }
    return false;
}

// Puts the node at the front of the free list, so it is the next one reused. The caller must
// already have taken it out of its bucket and relinked the chain, or be about to.
void Path::release(uint16_t node)
{
    mNodes[node].next = mFreeList;
    mFreeList = node;
}

int32_t Path::availableNodes() const
{
    int32_t count = int32_t(mCapacity) - mUsed;
    int32_t guard = mCapacity;
    for (uint16_t n = mFreeList; n != None && guard-- > 0; n = mNodes[n].next)
        ++count;
    return count;
}

// Replaces what lies between p and q, going forward from p and round the end if needed, by copies
// of the stroke nodes after s and before t. The node s is not copied, because p or q already
// stands on its corner; which of the two it matches decides the direction. With p equal to q, the
// rest of the ring is replaced.
bool replacePathSection(Path& path, uint16_t p, uint16_t q, const Path& stroke, uint16_t s,
                        uint16_t t)
{
    if (&path == &stroke || !path.inChain(p) || !path.inChain(q) || !stroke.inChain(s))
        return false;

    const IntPoint strokeStart = stroke.point(s);
    bool forward;
    if (strokeStart == path.point(p))
        forward = true;
    else if (strokeStart == path.point(q))
        forward = false;
    else
        return false;

    // Check room first so that a full array leaves the path as it was.
    int32_t removed = 0;
    // The nodes about to be removed count as room too. In a chain numbered 0 to 9, p at 8 and q at
    // 2 free three nodes: 9, 0 and 1.
    for (uint16_t n = path.nextCyclic(p); n != q; n = path.nextCyclic(n))
        ++removed;
    int32_t needed = 0;
    for (uint16_t n = stroke.next(s); n != Path::None && n != t && needed <= Path::Capacity;
         n = stroke.next(n))
        ++needed;
    if (needed > path.availableNodes() + removed)
        return false;

    // Remove the nodes after p up to q, wrapping from the tail to the head.
    for (;;) {
        uint16_t n = path.mNodes[p].next;
        if (n == Path::None)
            n = path.mHead;
        if (n == q)
            break;
        if (n == path.mHead)
            path.mHead = path.mNodes[n].next;
        else
            path.mNodes[p].next = path.mNodes[n].next;
        // Once the tail is gone p ends the chain, and the next pass goes on from the head.
        if (n == path.mTail) {
            path.mTail = p;
            path.mNodes[p].next = Path::None;
        }
        path.unhash(n);
        path.release(n);
    }

    // After the removal p is the tail exactly when q is the head.
    const bool pIsTail = path.mTail == p;
    const bool qIsHead = path.mHead == q;

    if (forward) {
        uint16_t previous = p;
        for (uint16_t n = stroke.next(s); n != Path::None && n != t; n = stroke.next(n)) {
            const uint16_t copy = path.newNode(stroke.point(n));
            if (copy == Path::None)
                break;
            path.hashInsert(copy);
            path.mNodes[previous].next = copy;
            previous = copy;
        }
        if (pIsTail) {
            path.mNodes[previous].next = Path::None;
            path.mTail = previous;
        } else {
            path.mNodes[previous].next = q;
        }
    } else {
        // The stroke runs from q back to p, so each copy goes in front of the one before it and
        // the links still lead from p to q.
        uint16_t follower = q;
        for (uint16_t n = stroke.next(s); n != Path::None && n != t; n = stroke.next(n)) {
            const uint16_t copy = path.newNode(stroke.point(n));
            if (copy == Path::None)
                break;
            path.hashInsert(copy);
            path.mNodes[copy].next = follower;
            follower = copy;
        }
        // When the gap spans the ends of the chain, the copies go before q and the last one
        // becomes the new head; p stays the tail.
        path.mNodes[p].next = pIsTail ? Path::None : follower;
        if (qIsHead)
            path.mHead = follower;
    }
    return true;
}

// Replaces the whole chain by copies of the stroke from s up to but not including t, or to its end
// if t is not met. Here s itself is copied, unlike in replacePathSection. With s as None the path
// ends up empty and the result is true.
bool assignPathSection(Path& path, const Path& stroke, uint16_t s, uint16_t t)
{
    if (&path == &stroke || (s != Path::None && !stroke.inChain(s)))
        return false;

    int32_t needed = 0;
    for (uint16_t n = s; n != Path::None && n != t && needed <= Path::Capacity; n = stroke.next(n))
        ++needed;
    // The old chain is released before the copying starts, so its nodes count as room; a false
    // result comes before that and leaves the path unchanged.
    const int32_t oldChain = path.countNodes(path.mHead, Path::None);
    if (needed > path.availableNodes() + oldChain)
        return false;

    for (uint16_t n = path.mHead; n != Path::None;) {
        const uint16_t following = path.mNodes[n].next;
        path.unhash(n);
        path.release(n);
        n = following;
    }
    path.mHead = Path::None;
    path.mTail = Path::None;

    for (uint16_t n = s; n != Path::None && n != t; n = stroke.next(n)) {
        const uint16_t copy = path.newNode(stroke.point(n));
        if (copy == Path::None)
            break;
        path.hashInsert(copy);
        if (path.mHead == Path::None)
            path.mHead = copy;
        else
            path.mNodes[path.mTail].next = copy;
        path.mTail = copy;
    }
    return true;
}

} // namespace OstrelNative
