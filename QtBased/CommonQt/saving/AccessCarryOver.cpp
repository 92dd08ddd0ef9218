#include "saving/AccessCarryOver.h"

#include <QCoreApplication>

#include <algorithm>
#include <map>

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

bool holds(const std::vector<gid_t>& groups, gid_t group)
{
    return std::find(groups.begin(), groups.end(), group) != groups.end();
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
        if (!person(user)) {
            // A user the database knows is in a group at least: the user's own.
            std::vector<gid_t> groups = groupsOf(user);
            const bool known = !groups.empty();
            mPeople.push_back({user, std::move(groups), known});
        }
    }
}

const AccessCarryOver::Person* AccessCarryOver::person(uid_t user) const
{
    const auto found =
        std::find_if(mPeople.begin(), mPeople.end(), [&](const Person& known) { return known.user == user; });
    return found == mPeople.end() ? nullptr : &*found;
}

bool AccessCarryOver::find(bool withLists)
{
    if (!mAccountsRead && (mOwner != mBefore.mOwner || mGroup != mBefore.mGroup)) {
        mAccounts = everyAccount();
        mAccountsRead = true;
    }
    // What everyone is to have: what they had, or, where the save gives a
    // mode, what the list with every entry the rule allows gives them.
    const AccessList reference = mModeGiven ? withMode(true, true) : mBefore;
    // Simplest first: the old owner and the old group named only where
    // their access needs it.
    const bool namings[][2] = {{false, false}, {false, true}, {true, false}, {true, true}};
    bool tried = false;
    for (const auto& naming : namings) {
        AccessList list = candidate(naming[0], naming[1]);
        if (!withLists && list.isExtended())
            continue;
        QStringList changed = changesIn(reference, list);
        mList = list;
        mChangedFor = changed;
        tried = true;
        if (changed.isEmpty())
            return true;
    }
    if (!tried) {
        // Only a mode can be given: what the owning group's entry gives
        // under the mask stays, and everyone named goes.
        AccessList list = candidate(false, false);
        list.mGroupObject &= list.mHasMask ? list.mMask : S_IRWXO;
        list.mHasMask = false;
        list.mUsers.clear();
        list.mGroups.clear();
        mChangedFor = changesIn(reference, list);
        mList = list;
        return mChangedFor.isEmpty();
    }
    return false;
}

AccessList AccessCarryOver::build(bool nameOldOwner, bool nameOldGroup) const
{
    if (mOwner == mBefore.mOwner && mGroup == mBefore.mGroup)
        return mBefore;
    // Entries the kernel does not read give no one anything to keep.
    const AccessList before = mBefore.asTheKernelReadsIt();
    using Entry = AccessList::Entry;
    const mode_t mask = before.mHasMask ? before.mMask : S_IRWXO;
    const auto find = [](std::vector<Entry>& entries, id_t id) {
        return std::find_if(entries.begin(), entries.end(), [&](const Entry& entry) { return entry.id == id; });
    };

    AccessList after = before;
    after.mOwner = mOwner;
    after.mGroup = mGroup;
    if (mOwner != before.mOwner)
        after.mUserObject = bitsOf(before.requestsGranted(mOwner, person(mOwner)->groups));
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

AccessList AccessCarryOver::withMode(bool nameOldOwner, bool nameOldGroup) const
{
    using Entry = AccessList::Entry;
    const AccessList before = mBefore.asTheKernelReadsIt();
    const mode_t mask = before.mHasMask ? before.mMask : S_IRWXO;
    // A named entry gives no bit the mode gives no one (a data file's mode
    // gives no one execute), so the mask stays the mode's group bits.
    const mode_t usable = ((mMode >> 6) | (mMode >> 3) | mMode) & S_IRWXO;
    const bool oldGroupNamed = nameOldGroup && before.mGroup != mGroup;

    AccessList after = before;
    after.mOwner = mOwner;
    after.mGroup = mGroup;
    after.mUserObject = (mMode >> 6) & 07;
    after.mGroupObject = (mMode >> 3) & 07;
    after.mOther = mMode & 07;
    after.mUsers.clear();
    after.mGroups.clear();
    for (const Entry& named : before.mUsers) {
        // The kernel reads no named entry of the owner's.
        if (uid_t(named.id) != mOwner && uid_t(named.id) != before.mOwner)
            after.mUsers.push_back({named.id, named.bits & mask & usable});
    }
    mode_t oldGroupBits = before.mGroupObject & mask;
    for (const Entry& named : before.mGroups) {
        // The group's members get the mode's bits, whatever an entry of
        // theirs said: every one of them can save the file again.
        if (gid_t(named.id) == mGroup)
            continue;
        if (oldGroupNamed && gid_t(named.id) == before.mGroup)
            oldGroupBits |= named.bits & mask;
        else
            after.mGroups.push_back({named.id, named.bits & mask & usable});
    }
    if (nameOldOwner && before.mOwner != mOwner)
        after.mUsers.push_back({id_t(before.mOwner), before.mUserObject & usable});
    if (oldGroupNamed)
        after.mGroups.push_back({id_t(before.mGroup), oldGroupBits & usable});

    after.mHasMask = !after.mUsers.empty() || !after.mGroups.empty();
    after.mMask = after.mGroupObject;
    for (const std::vector<Entry>* entries : {&after.mUsers, &after.mGroups}) {
        for (const Entry& entry : *entries)
            after.mMask |= entry.bits;
    }
    return after;
}

QStringList AccessCarryOver::changesIn(const AccessList& before, const AccessList& after) const
{
    QStringList changed;
    const auto add = [&](const QString& who) {
        if (!changed.contains(who))
            changed.append(who);
    };
    for (const Person& one : mPeople) {
        const bool unknowable =
            !one.groupsKnown && (!before.judgesByEntry(one.user) || !after.judgesByEntry(one.user));
        if (!unknowable
            && before.requestsGranted(one.user, one.groups) == after.requestsGranted(one.user, one.groups))
            continue;
        if (one.user == mSaver)
            add(tr("you"));
        else if (one.user == mBefore.mOwner)
            add(tr("its owner %1").arg(userName(one.user)));
        else
            add(userName(one.user));
    }

    // Everyone else is judged by the groups the lists name.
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
        return person(user) || before.judgesByEntry(user) || after.judgesByEntry(user);
    };
    while (isNamed(someone))
        --someone;
    const auto differs = [&](const std::vector<gid_t>& in) {
        return before.requestsGranted(someone, in) != after.requestsGranted(someone, in);
    };
    // Whoever holds none of them, an account made later included.
    if (differs({}))
        add(tr("everyone else"));
    if (mAccounts) {
        // Each set of those groups that an account holds, with who holds it.
        // The superuser's opens are not decided by the list.
        std::map<std::vector<gid_t>, QStringList> holders;
        for (const Account& account : *mAccounts) {
            if (account.user == 0 || person(account.user))
                continue;
            std::vector<gid_t> held;
            for (const gid_t group : groups) {
                if (holds(account.groups, group))
                    held.push_back(group);
            }
            if (!held.empty())
                holders[held].append(account.name);
        }
        for (const auto& set : holders) {
            if (differs(set.first)) {
                for (const QString& name : set.second)
                    add(name);
            }
        }
        return changed;
    }
    // The database cannot be listed whole: every group alone and every pair.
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
