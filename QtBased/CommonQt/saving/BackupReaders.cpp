#include "saving/BackupReaders.h"

#include "saving/AccessList.h"
#include "saving/Descriptor.h"

#include <cerrno>

#include <acl/libacl.h>
#include <sys/acl.h>
#include <unistd.h>

namespace {

// Whether an entry of the list is one of kind.
bool isTag(acl_entry_t entry, acl_tag_t kind)
{
    acl_tag_t tag;
    return acl_get_tag_type(entry, &tag) == 0 && tag == kind;
}

// Adds an entry of kind (for id where it names someone) with bits (ACL_READ,
// ACL_WRITE), or sets the bits of the one there is.
bool putEntry(acl_t* list, acl_tag_t kind, id_t id, unsigned bits)
{
    acl_entry_t entry;
    bool found = false;
    for (int which = ACL_FIRST_ENTRY; !found && acl_get_entry(*list, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
        if (!isTag(entry, kind))
            continue;
        if (kind != ACL_USER && kind != ACL_GROUP) {
            found = true;
            break;
        }
        void* qualifier = acl_get_qualifier(entry);
        found = qualifier
            && (kind == ACL_USER ? id_t(*static_cast<uid_t*>(qualifier)) : id_t(*static_cast<gid_t*>(qualifier))) == id;
        if (qualifier)
            acl_free(qualifier);
    }
    if (!found) {
        if (acl_create_entry(list, &entry) != 0 || acl_set_tag_type(entry, kind) != 0)
            return false;
        if (kind == ACL_USER || kind == ACL_GROUP) {
            const uid_t user = uid_t(id);
            const gid_t group = gid_t(id);
            if (acl_set_qualifier(entry, kind == ACL_USER ? static_cast<const void*>(&user)
                                                          : static_cast<const void*>(&group))
                != 0)
                return false;
        }
    }
    acl_permset_t permissions;
    if (acl_get_permset(entry, &permissions) != 0 || acl_clear_perms(permissions) != 0)
        return false;
    if ((bits & ACL_READ) && acl_add_perm(permissions, ACL_READ) != 0)
        return false;
    if ((bits & ACL_WRITE) && acl_add_perm(permissions, ACL_WRITE) != 0)
        return false;
    return acl_set_permset(entry, permissions) == 0;
}

// The read and write bits an entry of the file's list grants, as the mask lets it.
unsigned grantedBits(acl_entry_t entry, unsigned mask)
{
    return unsigned(entryBits(entry)) & (ACL_READ | ACL_WRITE) & mask;
}

// The backup's list made from the file's: who may read or write the file may
// do so with the backup, the file's owner reads it (whoever saves owns the
// backup), and no one else gets anything. The group's entry stays the group's
// where the backup has the file's group, and becomes a named entry where it
// does not. Null where the file system keeps no lists.
acl_t listForBackup(int file, const struct stat& old, bool sameGroup)
{
    const acl_t fileList = accessListOf(file);
    const AclFree fileListHeld{fileList};
    if (!fileList)
        return nullptr;
    // The mask narrows what the group's and the named entries grant. Where
    // it grants nothing (the mode's group bits are 0) the kernel reads no
    // entry of the list at all: the owning group gets nothing, and named
    // users and groups are "other", as the backup's others are.
    const bool namedEntriesCount = (old.st_mode & S_IRWXG) != 0;
    unsigned mask = ACL_READ | ACL_WRITE;
    acl_entry_t entry;
    for (int which = ACL_FIRST_ENTRY; acl_get_entry(fileList, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
        if (isTag(entry, ACL_MASK))
            mask = grantedBits(entry, ACL_READ | ACL_WRITE);
    }
    acl_t list = acl_init(8);
    if (!list)
        return nullptr;
    const uid_t saver = ::geteuid();
    bool made = putEntry(&list, ACL_USER_OBJ, 0, ACL_READ | ACL_WRITE) && putEntry(&list, ACL_GROUP_OBJ, 0, 0);
    for (int which = ACL_FIRST_ENTRY; made && acl_get_entry(fileList, which, &entry) == 1;
         which = ACL_NEXT_ENTRY) {
        acl_tag_t tag;
        if (acl_get_tag_type(entry, &tag) != 0) {
            made = false;
            break;
        }
        switch (tag) {
        case ACL_USER_OBJ:
            if (old.st_uid != saver)
                made = putEntry(&list, ACL_USER, old.st_uid, grantedBits(entry, ACL_READ | ACL_WRITE) | ACL_READ);
            break;
        case ACL_GROUP_OBJ:
            made = sameGroup ? putEntry(&list, ACL_GROUP_OBJ, 0, grantedBits(entry, mask))
                             : putEntry(&list, ACL_GROUP, old.st_gid, grantedBits(entry, mask));
            break;
        case ACL_USER:
        case ACL_GROUP: {
            void* qualifier = acl_get_qualifier(entry);
            if (!qualifier) {
                made = false;
                break;
            }
            const id_t id =
                tag == ACL_USER ? id_t(*static_cast<uid_t*>(qualifier)) : id_t(*static_cast<gid_t*>(qualifier));
            acl_free(qualifier);
            // The saver's own entry is the owner's now; the file's owner keeps read.
            if (!namedEntriesCount || (tag == ACL_USER && uid_t(id) == saver))
                break;
            const unsigned bits = grantedBits(entry, mask) | (tag == ACL_USER && uid_t(id) == old.st_uid ? ACL_READ : 0);
            made = putEntry(&list, tag, id, bits);
            break;
        }
        case ACL_OTHER: made = putEntry(&list, ACL_OTHER, 0, grantedBits(entry, ACL_READ | ACL_WRITE)); break;
        default: break;
        }
    }
    if (!made || acl_calc_mask(&list) != 0 || acl_valid(list) != 0) {
        acl_free(list);
        return nullptr;
    }
    return list;
}

} // namespace

void giveFilesReaders(int file, const struct stat& old, int backup)
{
    struct stat made;
    if (::fstat(backup, &made) != 0)
        return;
    const bool sameGroup = made.st_gid == old.st_gid || ::fchown(backup, uid_t(-1), old.st_gid) == 0;
    const acl_t list = listForBackup(file, old, sameGroup);
    const AclFree listHeld{list};
    if (list && acl_set_fd(backup, list) == 0)
        return;
    // Without lists the group's bits are for the file's group only; the
    // saver, who owns the backup, keeps reading it.
    ::fchmod(backup, ((old.st_mode & 0666) & (sameGroup ? 0666 : 0606)) | 0600);
}

