// A file's or folder's POSIX access-control list, read through a descriptor,
// for the two things the save layer does with one: give a replaced file's
// access to the file that replaces it (see AccessCarryOver), and tell whether
// another user may do something in a folder, as the kernel tells it.
//
// A file system without such lists, or a file without one, is read as the
// list its mode makes (owner, group, other), so the same rule holds for both.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <vector>

class AccessList
{
public:
    // What a user asks for, in the places of the others' bits.
    enum Access : mode_t { Read = S_IROTH, Write = S_IWOTH, Search = S_IXOTH };

    AccessList() = default;
    // The list of the file or folder open at fd (any descriptor, one opened
    // for no access included). info is what fstat() tells of it. Without a
    // list that can be read, the mode's stands in, and isKnown() is false.
    AccessList(int fd, const struct stat& info);

    // Whether the list was read from the file system (and so can be given).
    bool isKnown() const { return mKnown; }
    // Whether it holds more than the mode says: named users or groups, a mask.
    bool isExtended() const { return mHasMask || !mUsers.empty() || !mGroups.empty(); }

    uid_t owner() const { return mOwner; }
    gid_t group() const { return mGroup; }
    // The permission bits as the file's mode shows them: the owner's entry,
    // the mask (or, without one, the owning group's entry) and the others'.
    mode_t mode() const;
    // Sets the permission bits as chmod() sets them on a file with this list.
    void changeMode(mode_t mode);

    // Whether user, a member of groups, is granted every bit of wanted, as the
    // kernel decides it: the owner by the owner's entry. Where the mode's group
    // bits (the mask) are 0, the list is not read at all: a member of the
    // owning group gets those bits, everyone else the others'. Otherwise a
    // named user by that entry under the mask; a member of the owning group or
    // of a named group by any such entry that grants all of it under the mask
    // (a member whom none grants it is refused, whatever the others' entry
    // says); everyone else by the others' entry.
    bool grants(uid_t user, const std::vector<gid_t>& groups, mode_t wanted) const;
    // Which of the seven requests (every mix of read, write and execute) the
    // kernel grants user: bit n for the request of bits n. A member of two
    // groups whose entries grant read and write apart is granted each, not
    // both at once, so no one set of bits says it.
    unsigned requestsGranted(uid_t user, const std::vector<gid_t>& groups) const;

    // Whether the kernel reads the named entries and the mask: a list whose
    // mask is 0 is left unread, and the mode alone decides.
    bool isRead() const { return !mHasMask || mMask != 0; }
    // Whether the kernel judges user by an entry of the user's own (the
    // owner's, or a named one it reads) rather than by the groups.
    bool judgesByEntry(uid_t user) const;
    // The list that gives everyone what this one gives as the kernel reads
    // it: where it is left unread, the mode without the entries it holds.
    AccessList asTheKernelReadsIt() const;

    // Takes away everything the owning group's entry grants, for a file that
    // cannot keep its group: the entry would otherwise speak for another group.
    void dropOwningGroup() { mGroupObject = 0; }

    // Gives the list whole, mask included, to the file open at fd (one open
    // for writing, of this process's user). False with errno set when it
    // could not be given.
    bool giveTo(int fd) const;

private:
    friend class AccessCarryOver;

    struct Entry
    {
        id_t id;
        mode_t bits;
    };

    bool mKnown = false;
    uid_t mOwner = 0;
    gid_t mGroup = 0;
    mode_t mUserObject = 0;
    mode_t mGroupObject = 0;
    mode_t mOther = 0;
    bool mHasMask = false;
    mode_t mMask = 07;
    std::vector<Entry> mUsers;
    std::vector<Entry> mGroups;
};
