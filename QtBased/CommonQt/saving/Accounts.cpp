#include "saving/Accounts.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <string>

#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The largest buffer a look-up of the user database is given; an entry that
// needs more is taken for one that cannot be read.
constexpr size_t kLargestBuffer = size_t(1) << 20;

// Calls call(buffer, size), which answers as the reentrant look-ups of the
// user database do, with a buffer that grows while the entry does not fit.
// Answers the call's last answer; buffer keeps what the entry points into.
template <typename Call>
int withRoomFor(std::vector<char>& buffer, Call call)
{
    if (buffer.empty())
        buffer.resize(16384);
    int error;
    while ((error = call(buffer.data(), buffer.size())) == ERANGE && buffer.size() < kLargestBuffer)
        buffer.resize(buffer.size() * 2);
    return error;
}

// Whether the capability is in this process's effective set. Where the set
// cannot be read, the superuser is taken to hold every one.
bool holds(int capability)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, sets) != 0)
        return ::geteuid() == 0;
    return (sets[capability / 32].effective & (1u << (capability % 32))) != 0;
}

// Whether every source the name service switch gives the database (passwd or
// group) lists all of its entries: the local files and systemd's own users do;
// a directory service (LDAP, SSSD, NIS, winbind) may list few or none. Without
// a switch file, the C library reads the local files alone.
bool listedWhole(const QByteArray& database)
{
    QFile conf(QStringLiteral("/etc/nsswitch.conf"));
    if (!conf.open(QIODevice::ReadOnly))
        return !QFile::exists(conf.fileName());
    while (!conf.atEnd()) {
        QByteArray line = conf.readLine();
        line = line.left(line.indexOf('#')).simplified();
        const int colon = line.indexOf(':');
        if (colon < 0 || line.left(colon).trimmed() != database)
            continue;
        int depth = 0;
        for (const QByteArray& word : line.mid(colon + 1).split(' ')) {
            // What to do on a source's answer, in brackets, is no source.
            depth += word.count('[') - word.count(']');
            if (depth > 0 || word.isEmpty() || word.contains(']'))
                continue;
            if (word != "files" && word != "compat" && word != "systemd")
                return false;
        }
        return true;
    }
    return true;
}

// A walk of the database is not reentrant: one at a time in the process.
std::mutex gWalk;

} // namespace

QString userName(uid_t user)
{
    std::vector<char> buffer;
    struct passwd entry;
    struct passwd* found = nullptr;
    const int error =
        withRoomFor(buffer, [&](char* room, size_t size) { return ::getpwuid_r(user, &entry, room, size, &found); });
    return error == 0 && found ? QString::fromLocal8Bit(found->pw_name) : QString::number(user);
}

QString groupName(gid_t group)
{
    std::vector<char> buffer;
    struct group entry;
    struct group* found = nullptr;
    const int error =
        withRoomFor(buffer, [&](char* room, size_t size) { return ::getgrgid_r(group, &entry, room, size, &found); });
    return error == 0 && found ? QString::fromLocal8Bit(found->gr_name) : QString::number(group);
}

std::vector<gid_t> groupsOf(uid_t user)
{
    std::vector<char> buffer;
    struct passwd entry;
    struct passwd* found = nullptr;
    if (withRoomFor(buffer, [&](char* room, size_t size) { return ::getpwuid_r(user, &entry, room, size, &found); })
            != 0
        || !found)
        return {};
    std::vector<gid_t> groups(64);
    for (;;) {
        int count = int(groups.size());
        if (::getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) >= 0) {
            groups.resize(size_t(count));
            return groups;
        }
        if (count <= int(groups.size()))
            return {entry.pw_gid};
        groups.resize(size_t(count));
    }
}

std::vector<gid_t> groupsOfThisProcess()
{
    std::vector<gid_t> groups{::getegid()};
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
        std::vector<gid_t> others(size_t(count), 0);
        const int got = ::getgroups(count, others.data());
        if (got > 0)
            groups.insert(groups.end(), others.begin(), others.begin() + got);
    }
    return groups;
}

bool mayGiveGroup(gid_t group)
{
    const std::vector<gid_t> mine = groupsOfThisProcess();
    return std::find(mine.begin(), mine.end(), group) != mine.end() || holds(CAP_CHOWN);
}

bool mayGiveFilesAway()
{
    return holds(CAP_CHOWN) && holds(CAP_FOWNER);
}

std::optional<std::vector<Account>> everyAccount()
{
    if (!listedWhole("passwd") || !listedWhole("group"))
        return std::nullopt;
    const std::lock_guard<std::mutex> walking(gWalk);
    std::vector<char> buffer;

    std::map<std::string, std::vector<gid_t>> memberships;
    ::setgrent();
    for (;;) {
        struct group entry;
        struct group* found = nullptr;
        const int error =
            withRoomFor(buffer, [&](char* room, size_t size) { return ::getgrent_r(&entry, room, size, &found); });
        if (error == ENOENT || (error == 0 && !found))
            break;
        if (error != 0) {
            ::endgrent();
            return std::nullopt;
        }
        for (char** member = found->gr_mem; member && *member; ++member)
            memberships[*member].push_back(found->gr_gid);
    }
    ::endgrent();

    std::vector<Account> accounts;
    ::setpwent();
    for (;;) {
        struct passwd entry;
        struct passwd* found = nullptr;
        const int error =
            withRoomFor(buffer, [&](char* room, size_t size) { return ::getpwent_r(&entry, room, size, &found); });
        if (error == ENOENT || (error == 0 && !found))
            break;
        if (error != 0) {
            ::endpwent();
            return std::nullopt;
        }
        Account account{found->pw_uid, QString::fromLocal8Bit(found->pw_name), {found->pw_gid}};
        const auto more = memberships.find(found->pw_name);
        if (more != memberships.end())
            account.groups.insert(account.groups.end(), more->second.begin(), more->second.end());
        accounts.push_back(std::move(account));
    }
    ::endpwent();
    if (accounts.empty())
        return std::nullopt;
    return accounts;
}
