// The people of the machine as the save layer needs them: their names for
// the words it shows, the groups each account holds (for judging whose access
// a save would change), and what this process may give a file it made.
#pragma once

#include <QString>

#include <sys/types.h>

#include <optional>
#include <vector>

// The login name of user, or the number where the user database knows none.
QString userName(uid_t user);
// The name of group, or the number where the group database knows none.
QString groupName(gid_t group);

// The groups of user as the user database has them: the primary group and
// every other. Empty for a user the database does not know.
std::vector<gid_t> groupsOf(uid_t user);

// The groups this process is in: its own and every other.
std::vector<gid_t> groupsOfThisProcess();

// Whether this process may give a file of its own the group: a member of it,
// or a process with the right to give any group.
bool mayGiveGroup(gid_t group);

// Whether this process may give a file it made to another user and still give
// it its mode and list afterwards (the superuser, or a process with the rights
// to change owners and other users' modes).
bool mayGiveFilesAway();

struct Account
{
    uid_t user;
    QString name;
    std::vector<gid_t> groups; // the primary group and every other
};

// Every account of the user database with the groups it holds, or nothing
// where the database cannot be listed whole: a directory service lists few of
// its accounts or none, so an account missing from the list may yet exist.
std::optional<std::vector<Account>> everyAccount();
