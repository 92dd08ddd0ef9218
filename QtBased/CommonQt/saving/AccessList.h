// A folder's POSIX access-control list, read through a descriptor, to tell
// whether another user may do something in it as the kernel tells it (a
// colleague's link is followed only where that user could have saved).
//
// A file system without such lists, or a folder without one, is read as the
// list its mode makes (owner, group, other), so the same rule holds for both.
#pragma once

#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <vector>

class AccessList
{
public:
    // What a user asks for, in the places of the others' bits.
    enum Access : mode_t { Read = S_IROTH, Write = S_IWOTH, Search = S_IXOTH };

    // The list of the file or folder open at fd (any descriptor, one opened
    // for no access included). info is what fstat() tells of it. Without a
    // list that can be read, the mode's stands in.
    AccessList(int fd, const struct stat& info);

    // Whether user, a member of groups, is granted every bit of wanted, as the
    // kernel decides it: the owner by the owner's entry. Where the mode's group
    // bits (the mask) are 0, the list is not read at all: a member of the
    // owning group gets those bits, everyone else the others'. Otherwise a
    // named user by that entry under the mask; a member of the owning group or
    // of a named group by any such entry that grants all of it under the mask
    // (a member whom none grants it is refused, whatever the others' entry
    // says); everyone else by the others' entry.
    bool grants(uid_t user, const std::vector<gid_t>& groups, mode_t wanted) const;

private:
    struct Entry
    {
        id_t id;
        mode_t bits;
    };

    // The group bits as the mode shows them: the mask, or without one the owning group's entry.
    mode_t groupBits() const { return mHasMask ? mMask : mGroupObject; }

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

// The access list of what fd holds (any descriptor, one opened for no access
// included): through the descriptor where it is open for reading or writing,
// otherwise through the name under which the process reaches it, which leads
// to that very file and no other. Null (errno set) where there is none to read.
acl_t accessListOf(int fd);

// The groups of user as the user database has them (the primary group and
// every other), as a login would give them; none for a user it does not know.
std::vector<gid_t> groupsOf(uid_t user);

// Frees what the list library handed out (a list, a qualifier) when it goes.
struct AclFree
{
    void* held;
    ~AclFree();
};

// What an entry of a list grants, in the places of the others' bits (which
// are also those of ACL_READ, ACL_WRITE and ACL_EXECUTE).
mode_t entryBits(acl_entry_t entry);
