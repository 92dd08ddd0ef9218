/*
 * Reads the access list behind a descriptor into plain bits and judges requests from them without
 * asking the kernel again. The constructor starts from the mode, then lets the entries found
 * through accessListOf() and entryBits() overwrite it. grants() works on that copy alone, so a
 * later change to the file does not show in it. The caller supplies the user's groups, which
 * groupsOf() can look up in the user database.
 */
#include "saving/AccessList.h"

#include "saving/Descriptor.h"

#include <algorithm>
#include <cerrno>

#include <acl/libacl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/acl.h>

// A mode of 0640 gives 6 for the owner, 4 for the group and 0 for the others.
AccessList::AccessList(int fd, const struct stat& info)
    : mOwner(info.st_uid), mGroup(info.st_gid), mUserObject((info.st_mode >> 6) & 07),
      mGroupObject((info.st_mode >> 3) & 07), mOther(info.st_mode & 07)
{
    const acl_t list = accessListOf(fd);
    if (!list)
        return;
    const AclFree freeList{list};
    // A list that cannot be read whole leaves what the mode says.
    const AccessList byMode = *this;
    const auto unreadable = [&] { *this = byMode; };
    acl_entry_t entry;
    for (int which = ACL_FIRST_ENTRY; acl_get_entry(list, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
        acl_tag_t tag;
        if (acl_get_tag_type(entry, &tag) != 0) {
            unreadable();
            return;
        }
        const mode_t bits = entryBits(entry);
        switch (tag) {
        case ACL_USER_OBJ: mUserObject = bits; break;
        // Where there is a mask, the mode's group bits show the mask, so the owning group's own
        // bits are known only from this entry.
        case ACL_GROUP_OBJ: mGroupObject = bits; break;
        case ACL_OTHER: mOther = bits; break;
        case ACL_MASK:
            mHasMask = true;
            mMask = bits;
            break;
        case ACL_USER:
        case ACL_GROUP: {
            // The library hands out a copy of the id, which has to be freed on each pass.
            void* qualifier = acl_get_qualifier(entry);
            if (!qualifier) {
                unreadable();
                return;
            }
            const AclFree freeQualifier{qualifier};
            const id_t id =
                tag == ACL_USER ? id_t(*static_cast<uid_t*>(qualifier)) : id_t(*static_cast<gid_t*>(qualifier));
            (tag == ACL_USER ? mUsers : mGroups).push_back({id, bits});
            break;
        }
        default: break;
        }
    }
}

bool AccessList::grants(uid_t user, const std::vector<gid_t>& groups, mode_t wanted) const
{
    wanted &= S_IRWXO;
    if (user == mOwner)
        return (mUserObject & wanted) == wanted;
    const auto isMember = [&](gid_t group) { return std::find(groups.begin(), groups.end(), group) != groups.end(); };
    if (mHasMask && mMask == 0) {
        // The mode decides: the group's bits for a member of the owning
        // group, the others' for everyone else.
        const mode_t bits = isMember(mGroup) ? groupBits() : mOther;
        return (bits & wanted) == wanted;
    }
    const mode_t mask = mHasMask ? mMask : S_IRWXO;
    for (const Entry& named : mUsers) {
        // The first match decides, even when it refuses: an entry of 4 under a mask of 6 refuses a
        // write (4 & 6 & 2 is 0), whatever the user's groups would grant.
        if (uid_t(named.id) == user)
            return (named.bits & mask & wanted) == wanted;
    }
    // Bits from several groups do not add up: with 4 from one and 2 from another, a request for 6
    // is refused, and being a member also rules out the others' entry.
    bool member = false;
    if (isMember(mGroup)) {
        member = true;
        if ((mGroupObject & mask & wanted) == wanted)
            return true;
    }
    for (const Entry& named : mGroups) {
        if (isMember(gid_t(named.id))) {
            member = true;
            if ((named.bits & mask & wanted) == wanted)
                return true;
        }
    }
    return !member && (mOther & wanted) == wanted;
}

acl_t accessListOf(int fd)
{
    const acl_t list = acl_get_fd(fd);
    if (list || errno != EBADF)
        return list;
    // A descriptor opened with O_PATH fails with EBADF above, so the list is read by name instead.
    return acl_get_file(descriptorName(fd).constData(), ACL_TYPE_ACCESS);
}

AclFree::~AclFree()
{
    if (held)
        acl_free(held);
}

mode_t entryBits(acl_entry_t entry)
{
    acl_permset_t permissions;
    // An entry whose permissions cannot be read grants nothing.
    if (acl_get_permset(entry, &permissions) != 0)
        return 0;
    mode_t bits = 0;
    if (acl_get_perm(permissions, ACL_READ) == 1)
        bits |= S_IROTH;
    if (acl_get_perm(permissions, ACL_WRITE) == 1)
        bits |= S_IWOTH;
    if (acl_get_perm(permissions, ACL_EXECUTE) == 1)
        bits |= S_IXOTH;
    return bits;
}

std::vector<gid_t> groupsOf(uid_t user)
{
    std::vector<char> buffer(16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    int error;
    // The buffer doubles from 16 KiB up to 1 MiB; an entry that still does not fit counts as an
    // unknown user.
    while ((error = ::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found)) == ERANGE
           && buffer.size() < (size_t(1) << 20))
        buffer.resize(buffer.size() * 2);
    if (error != 0 || !found)
        return {};
    std::vector<gid_t> groups(64);
    for (;;) {
        int count = int(groups.size());
        if (::getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) >= 0) {
            groups.resize(size_t(count));
            return groups;
        }
        // When the array is too small, count comes back as the size needed. If it asks for no more
        // room, another try would loop forever, so the primary group alone is the answer.
        if (count <= int(groups.size()))
            return {entry.pw_gid};
        groups.resize(size_t(count));
    }
}
