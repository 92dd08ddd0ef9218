#include "saving/AccessCarryOver.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace {

// The bits of every request granted alone. Where the requests granted are
// not all of one set of bits (read and write granted apart by two groups),
// these are more than was granted, and the check finds it.
mode_t bitsOf(unsigned requests)
{
    mode_t bits = 0;
    for (const mode_t one : {mode_t(S_IROTH), mode_t(S_IWOTH), mode_t(S_IXOTH)}) {
        if (requests & (1u << one))
            bits |= one;
    }
    return bits;
}

// An entry of the user database's, by id, looked up with the buffer it needs.
template <typename Entry, typename Id, typename Lookup>
QString nameFrom(Id id, Lookup lookup, char* Entry::*field)
{
    std::vector<char> buffer(16384);
    Entry entry;
    Entry* found = nullptr;
    int error;
    while ((error = lookup(id, &entry, buffer.data(), buffer.size(), &found)) == ERANGE
           && buffer.size() < (size_t(1) << 20))
        buffer.resize(buffer.size() * 2);
    return error == 0 && found ? QString::fromLocal8Bit(found->*field) : QString::number(id);
}

QString userName(uid_t user)
{
    return nameFrom<struct passwd>(user, ::getpwuid_r, &passwd::pw_name);
}

QString groupName(gid_t id)
{
    return nameFrom<struct group>(id, ::getgrgid_r, &group::gr_name);
}

QString tr(const char* text)
{
    return QCoreApplication::translate("AccessCarryOver", text);
}

} // namespace

AccessCarryOver::AccessCarryOver(const AccessList& before, uid_t saver, const std::vector<gid_t>& saverGroups,
                                 uid_t owner, gid_t group)
    : mBefore(before), mSaver(saver), mOwner(owner), mGroup(group)
{
    mPeople.push_back({saver, saverGroups, true});
    std::vector<uid_t> others{before.mOwner, owner};
    for (const AccessList::Entry& named : before.mUsers)
        others.push_back(uid_t(named.id));
    for (const uid_t user : others) {
        if (std::none_of(mPeople.begin(), mPeople.end(), [&](const Person& known) { return known.user == user; })) {
            // A user the database knows is in a group at least: the user's own.
            std::vector<gid_t> groups = groupsOf(user);
            const bool known = !groups.empty();
            mPeople.push_back({user, std::move(groups), known});
        }
    }
}

const AccessCarryOver::Person& AccessCarryOver::person(uid_t user) const
{
    return *std::find_if(mPeople.begin(), mPeople.end(), [&](const Person& known) { return known.user == user; });
}

bool AccessCarryOver::find(bool withLists)
{
    // Simplest first: the old owner and the old group named only where
    // their access needs it.
    const bool namings[][2] = {{false, false}, {false, true}, {true, false}, {true, true}};
    bool tried = false;
    for (const auto& naming : namings) {
        AccessList list = build(naming[0], naming[1]);
        if (!withLists && list.isExtended())
            continue;
        QStringList changed = changesIn(list);
        mList = list;
        mChangedFor = changed;
        tried = true;
        if (changed.isEmpty())
            return true;
    }
    if (!tried) {
        // Only a mode can be given: what the owning group's entry gives
        // under the mask stays, and everyone named goes.
        AccessList list = build(false, false);
        list.mGroupObject &= list.mHasMask ? list.mMask : S_IRWXO;
        list.mHasMask = false;
        list.mUsers.clear();
        list.mGroups.clear();
        mChangedFor = changesIn(list);
        mList = list;
    }
    return false;
}

AccessList AccessCarryOver::build(bool nameOldOwner, bool nameOldGroup) const
{
    const AccessList& before = mBefore;
    if (mOwner == before.mOwner && mGroup == before.mGroup)
        return before;
    using Entry = AccessList::Entry;
    const mode_t mask = before.mHasMask ? before.mMask : S_IRWXO;
    const auto find = [](std::vector<Entry>& entries, id_t id) {
        return std::find_if(entries.begin(), entries.end(), [&](const Entry& entry) { return entry.id == id; });
    };

    AccessList after = before;
    after.mOwner = mOwner;
    after.mGroup = mGroup;
    if (mOwner != before.mOwner) {
        const Person& owner = person(mOwner);
        after.mUserObject = bitsOf(before.requestsGranted(mOwner, owner.groups));
    }
    // The kernel reads no named entry of the owner's.
    after.mUsers.erase(std::remove_if(after.mUsers.begin(), after.mUsers.end(),
                                      [&](const Entry& named) {
                                          return uid_t(named.id) == mOwner || uid_t(named.id) == before.mOwner;
                                      }),
                       after.mUsers.end());

    // Entries made here grant exactly their bits; the mask is widened for them.
    std::vector<Entry> newUsers;
    std::vector<Entry> newGroups;
    bool groupObjectIsNew = false;
    if (mGroup != before.mGroup) {
        const auto ownEntry = find(after.mGroups, mGroup);
        if (ownEntry != after.mGroups.end()) {
            after.mGroupObject = ownEntry->bits & mask;
            after.mGroups.erase(ownEntry);
        } else {
            after.mGroupObject = before.mOther;
        }
        groupObjectIsNew = true;
        if (nameOldGroup) {
            mode_t bits = before.mGroupObject & mask;
            const auto named = find(after.mGroups, before.mGroup);
            if (named != after.mGroups.end()) {
                // Its members had either entry; where one holds the other, the
                // larger says it, and otherwise the check finds the gain.
                const mode_t also = named->bits & mask;
                bits |= also;
                after.mGroups.erase(named);
            }
            newGroups.push_back({id_t(before.mGroup), bits});
        }
    }
    if (nameOldOwner && mOwner != before.mOwner)
        newUsers.push_back({id_t(before.mOwner), before.mUserObject});

    const bool named = !after.mUsers.empty() || !after.mGroups.empty() || !newUsers.empty() || !newGroups.empty();
    if (!named) {
        // A mode says it all.
        if (!groupObjectIsNew)
            after.mGroupObject &= mask;
        after.mHasMask = false;
        return after;
    }
    mode_t needed = groupObjectIsNew ? after.mGroupObject : 0;
    for (const Entry& entry : newUsers)
        needed |= entry.bits;
    for (const Entry& entry : newGroups)
        needed |= entry.bits;
    if (!before.mHasMask || (needed & ~before.mMask) != 0) {
        // A wider mask would let the entries it held back give more: each
        // gives what it gave, and the mask holds what they all give.
        mode_t widened = needed;
        for (std::vector<Entry>* entries : {&after.mUsers, &after.mGroups}) {
            for (Entry& entry : *entries) {
                entry.bits &= mask;
                widened |= entry.bits;
            }
        }
        if (!groupObjectIsNew)
            after.mGroupObject &= mask;
        widened |= after.mGroupObject;
        after.mHasMask = true;
        after.mMask = widened;
    }
    after.mUsers.insert(after.mUsers.end(), newUsers.begin(), newUsers.end());
    after.mGroups.insert(after.mGroups.end(), newGroups.begin(), newGroups.end());
    return after;
}

QStringList AccessCarryOver::changesIn(const AccessList& after) const
{
    const AccessList& before = mBefore;
    QStringList changed;
    const auto add = [&](const QString& who) {
        if (!changed.contains(who))
            changed.append(who);
    };
    // Whether the kernel judges user by the groups user is in.
    const auto byGroups = [](const AccessList& list, uid_t user) {
        return user != list.mOwner
            && std::none_of(list.mUsers.begin(), list.mUsers.end(),
                            [&](const AccessList::Entry& named) { return uid_t(named.id) == user; });
    };
    for (const Person& one : mPeople) {
        const bool unknowable = !one.groupsKnown && (byGroups(before, one.user) || byGroups(after, one.user));
        if (!unknowable
            && before.requestsGranted(one.user, one.groups) == after.requestsGranted(one.user, one.groups))
            continue;
        if (one.user == mSaver)
            add(tr("you"));
        else if (one.user == before.mOwner)
            add(tr("its owner %1").arg(userName(one.user)));
        else
            add(userName(one.user));
    }

    // Everyone else, by the groups either list names.
    std::vector<gid_t> groups{before.mGroup, after.mGroup};
    for (const AccessList* list : {&before, &after}) {
        for (const AccessList::Entry& named : list->mGroups)
            groups.push_back(gid_t(named.id));
    }
    std::sort(groups.begin(), groups.end());
    groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
    // Someone no list names and no one above is.
    uid_t someone = uid_t(-2);
    const auto isNamed = [&](uid_t user) {
        return std::any_of(mPeople.begin(), mPeople.end(), [&](const Person& known) { return known.user == user; })
            || !byGroups(before, user) || !byGroups(after, user);
    };
    while (isNamed(someone))
        --someone;
    const auto differs = [&](const std::vector<gid_t>& in) {
        return before.requestsGranted(someone, in) != after.requestsGranted(someone, in);
    };
    if (differs({}))
        add(tr("everyone else"));
    for (size_t i = 0; i < groups.size(); ++i) {
        if (differs({groups[i]}))
            add(tr("the members of %1").arg(groupName(groups[i])));
    }
    for (size_t i = 0; i < groups.size(); ++i) {
        for (size_t j = i + 1; j < groups.size(); ++j) {
            if (differs({groups[i], groups[j]}))
                add(tr("whoever is a member of both %1 and %2").arg(groupName(groups[i]), groupName(groups[j])));
        }
    }
    return changed;
}
