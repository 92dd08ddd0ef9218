// What a save gives the file that replaces another, built from one of two
// rules. A file saved as it was (the plain rule):
//
//   After a save, every user has exactly the access to the file they had
//   before, judged as the kernel judges it: the old owner, the saver, the
//   members of the old and of the new group, and everyone else; never more,
//   never less.
//
// A file the save gives a mode (a machine-wide data file: the lab's, 0664 in
// the data folder's group), where the mode stands:
//
//   The new owner, the new group and everyone else get the mode's bits, so
//   that every member of the group can save it again after any member's save;
//   the old owner, every named user and group, and the old group's members
//   keep what they had; no one else gains but what the mode gives everyone.
//
// The new file is the saver's (the rename gives a file to whoever made it)
// unless the saver may give it back to its owner, with the old group where
// the saver may give it (a file given a mode in the lab's set-gid folder takes
// the folder's). Under the plain rule the list it gets keeps the rule this
// way:
// - the new owner's entry grants what the new owner had before (a named entry
//   of the saver's becomes the owner's entry); the old owner keeps what her
//   owner's entry gave her, through a named entry where her groups would not
//   give her exactly that;
// - where the old group cannot be given, its members keep what they had
//   through a named entry for it, and the new group's entry grants what the
//   new group's members had: its own named entry where it had one, otherwise
//   what the others' entry gave them;
// - the mask widens only as far as the new entries need; where it widens, the
//   entries it held back are narrowed to what they gave under it, so that no
//   one gains by it;
// - no entry is added that changes no one's access: a lab's 0664 file saved
//   by a member stays 0664, the lab's, without a list.
// A list is read as the kernel reads it: one whose mask is 0 is not read at
// all, and its named entries give nothing of their own.
//
// Every list is checked against its rule before it is given, for each person
// it can name (the old owner, the saver, the new owner, every named user) and
// for everyone else by the sets of the lists' groups that accounts of the
// user database really hold, and by none of them (whoever holds none, an
// account made later included). Where the database cannot be listed whole (a
// directory service), by every group either list names, none, one or two at
// a time: a request is granted through one entry alone, so where every pair
// fares the same under both lists, so does any larger set. Where no list
// keeps the rule, or none the file system can keep, the save must not happen,
// and changedFor() names whose access it would change: real people, or
// everyone else.
#pragma once

#include "saving/AccessList.h"
#include "saving/Accounts.h"

#include <QStringList>

#include <sys/types.h>

#include <optional>
#include <vector>

class AccessCarryOver
{
public:
    // before: the replaced file's list, with any narrowing of its mode the
    // save makes applied to it as chmod() would have. saver: this process's
    // user, a member of saverGroups. owner, group: the new file's.
    AccessCarryOver(const AccessList& before, uid_t saver, const std::vector<gid_t>& saverGroups, uid_t owner,
                    gid_t group);

    // The save gives the file mode, which stands (the second rule above).
    void giveMode(mode_t mode)
    {
        mModeGiven = true;
        mMode = mode & 0777;
    }

    // Finds the simplest list that keeps everyone's access, among those a mode
    // alone can say where withLists is false (a file system that keeps no
    // lists). False when there is none; changedFor() then names those whose
    // access the closest list would change.
    bool find(bool withLists);
    // The list found.
    const AccessList& list() const { return mList; }
    // For the user: whose access would change, in words ("you", "its owner
    // alma", "bruno", "everyone else"; where the database cannot be listed
    // whole, "the members of lab" and the like).
    QStringList changedFor() const { return mChangedFor; }

private:
    struct Person
    {
        uid_t user;
        std::vector<gid_t> groups;
        bool groupsKnown;
    };

    AccessList build(bool nameOldOwner, bool nameOldGroup) const;
    AccessList withMode(bool nameOldOwner, bool nameOldGroup) const;
    AccessList candidate(bool nameOldOwner, bool nameOldGroup) const
    {
        return mModeGiven ? withMode(nameOldOwner, nameOldGroup) : build(nameOldOwner, nameOldGroup);
    }
    QStringList changesIn(const AccessList& before, const AccessList& after) const;
    const Person* person(uid_t user) const;

    AccessList mBefore;
    uid_t mSaver;
    uid_t mOwner;
    gid_t mGroup;
    bool mModeGiven = false;
    mode_t mMode = 0;
    std::vector<Person> mPeople;
    // Every account and its groups, read where the owner or the group
    // changes; none where the database cannot be listed whole.
    bool mAccountsRead = false;
    std::optional<std::vector<Account>> mAccounts;
    AccessList mList;
    QStringList mChangedFor;
};
