// What a save gives the file that replaces another, built from one rule:
//
//   After a save, every user has exactly the access to the file they had
//   before, judged as the kernel judges it: the old owner, the saver, the
//   members of the old and of the new group, and everyone else; never more,
//   never less.
//
// The new file is the saver's (the rename gives a file to whoever made it),
// with the old group where the saver may give it and the folder's or the
// saver's otherwise. The list it gets keeps the rule this way:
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
// Every list is checked against the rule before it is given, for each person
// it can name (the old owner, the saver, the new owner, every named user) and
// for everyone else by the groups either list names, none, one or two at a
// time: a request is granted through one entry alone, so where every pair of
// groups fares the same under both lists, so does any larger set. Where no
// list keeps the rule, or none the file system can keep, the save must not
// happen, and changedFor() names whose access it would change.
#pragma once

#include "saving/AccessList.h"

#include <QStringList>

#include <sys/types.h>

#include <vector>

class AccessCarryOver
{
public:
    // before: the replaced file's list, with any mode the save gives the file
    // applied to it as chmod() would have. saver: this process's user, a
    // member of saverGroups. owner, group: the new file's.
    AccessCarryOver(const AccessList& before, uid_t saver, const std::vector<gid_t>& saverGroups, uid_t owner,
                    gid_t group);

    // Finds the simplest list that keeps everyone's access, among those a mode
    // alone can say where withLists is false (a file system that keeps no
    // lists). False when there is none; changedFor() then names those whose
    // access the closest list would change.
    bool find(bool withLists);
    // The list found.
    const AccessList& list() const { return mList; }
    // For the user: whose access would change, in words ("you", "its owner
    // alma", "the members of lab", "everyone else", ...).
    QStringList changedFor() const { return mChangedFor; }

private:
    struct Person
    {
        uid_t user;
        std::vector<gid_t> groups;
        bool groupsKnown;
    };

    AccessList build(bool nameOldOwner, bool nameOldGroup) const;
    QStringList changesIn(const AccessList& after) const;
    const Person& person(uid_t user) const;

    AccessList mBefore;
    uid_t mSaver;
    uid_t mOwner;
    gid_t mGroup;
    std::vector<Person> mPeople;
    AccessList mList;
    QStringList mChangedFor;
};
