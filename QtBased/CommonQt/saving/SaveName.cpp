#include "saving/SaveName.h"

#include "saving/AccessList.h"
#include "saving/SaveTexts.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The kernel follows at most this many links while it resolves one name.
constexpr int kMaxLinks = 40;

// The name the kernel gives the file or folder open at fd.
QString kernelName(int fd)
{
    char name[PATH_MAX + 1];
    const ssize_t length = ::readlink(descriptorName(fd).constData(), name, PATH_MAX);
    return length > 0 ? QFile::decodeName(QByteArray(name, int(length))) : QString();
}

QString joined(const QString& folder, const QByteArray& entry)
{
    const QString name = QFile::decodeName(entry);
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// The text of the link open at link (a descriptor of the link itself), read
// whole however long it is.
bool readLink(int link, qint64 sizeHint, QByteArray* text)
{
    QByteArray buffer(int(qBound<qint64>(64, sizeHint + 1, 1 << 16)), Qt::Uninitialized);
    for (;;) {
        const ssize_t read = ::readlinkat(link, "", buffer.data(), size_t(buffer.size()));
        if (read < 0)
            return false;
        if (read < buffer.size()) {
            *text = buffer.left(int(read));
            return true;
        }
        if (buffer.size() >= (1 << 20)) {
            errno = ENAMETOOLONG;
            return false;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// The parts of a name still to walk, the next one last. A name that ends in a
// slash names a folder, which its last part "." says.
void pushParts(const QByteArray& text, std::vector<QByteArray>* pending)
{
    const QList<QByteArray> parts = text.split('/');
    if (text.endsWith('/'))
        pending->push_back(QByteArrayLiteral("."));
    for (int i = parts.size() - 1; i >= 0; --i) {
        if (!parts[i].isEmpty())
            pending->push_back(parts[i]);
    }
}

// A link of another user followed on the way (the first of that user's), as
// it is shown. The owner's groups are looked up once, for every folder that
// link is judged by.
struct OthersLink
{
    uid_t owner;
    std::vector<gid_t> groups;
    QString shown;
};

// Whether the link's owner may do all of wanted with the file or folder open
// at fd (st is what fstat() tells of it), as the kernel decides it: by the
// access-control list where it has one, by its mode where not, and with the
// owner's groups as the user database has them.
bool mayAccess(const OthersLink& link, int fd, const struct stat& st, mode_t wanted)
{
    return AccessList(fd, st).grants(link.owner, link.groups, wanted);
}

// Whether the link's owner could have made a save into the folder open at fd
// (st is what fstat() tells of it), over replaced (null for a new name): the
// owner must write and search the folder, and in a sticky folder may replace
// only an entry of the owner's or any entry of a folder of the owner's.
// Whether the owner reaches the folder at all is judged apart.
bool couldSaveThere(const OthersLink& link, int fd, const struct stat& folder, const struct stat* replaced)
{
    if (!mayAccess(link, fd, folder, AccessList::Write | AccessList::Search))
        return false;
    return !(folder.st_mode & S_ISVTX) || !replaced || replaced->st_uid == link.owner || folder.st_uid == link.owner;
}

SaveName failed(int error)
{
    SaveName name;
    name.error = error;
    return name;
}

SaveName refused(const QString& why, int error)
{
    SaveName name;
    name.outcome = SaveName::Outcome::Refused;
    name.refusal = why;
    name.error = error;
    return name;
}

} // namespace

bool mayFollowLink(uid_t linkOwner, uid_t folderOwner, mode_t folderMode, uid_t follower)
{
    if (!(folderMode & S_IWOTH) || linkOwner == follower)
        return true;
    return (folderMode & S_ISVTX) ? linkOwner == folderOwner : linkOwner == 0;
}

QString SaveName::path() const
{
    return folder.valid() ? joined(kernelName(folder.get()), entry) : QString();
}

SaveName resolveSaveName(const QString& path)
{
    const QByteArray bytes = QFile::encodeName(path);
    if (bytes.isEmpty())
        return failed(ENOENT);
    const QString given = QFileInfo(path).absoluteFilePath();
    std::vector<QByteArray> pending;
    pushParts(bytes, &pending);
    // Where the parts are looked up: the root or the working folder at first,
    // then each folder on the way, and for a link's text the folder that
    // holds the link.
    UniqueFd folder(::open(bytes.startsWith('/') ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid())
        return failed(errno);
    if (pending.empty())
        return failed(EISDIR);
    int links = 0;
    const uid_t me = ::geteuid();
    // The links of other users followed so far, the first of each user's: each
    // must lead where its owner could have saved.
    std::vector<OthersLink> othersLinks;
    const auto resolved = [&](UniqueFd at, const QByteArray& part, const struct stat* replaced) {
        if (!othersLinks.empty()) {
            struct stat holder;
            if (::fstat(at.get(), &holder) != 0)
                return failed(errno);
            for (const OthersLink& link : othersLinks) {
                if (!couldSaveThere(link, at.get(), holder, replaced))
                    return refused(outOfReachLinkRefusal(link.shown), EACCES);
            }
            // Nor could they have saved there without searching every folder
            // above it: a folder open to all inside a private one is out of
            // their reach. The climb goes by "..", as the kernel sees the
            // folder now, up to the root, whose ".." is itself.
            UniqueFd climbed;
            int here = at.get();
            struct stat below = holder;
            for (;;) {
                UniqueFd up(::openat(here, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (!up.valid())
                    return failed(errno);
                struct stat above;
                if (::fstat(up.get(), &above) != 0)
                    return failed(errno);
                if (sameFile(above, below))
                    break;
                for (const OthersLink& link : othersLinks) {
                    if (!mayAccess(link, up.get(), above, AccessList::Search))
                        return refused(outOfReachLinkRefusal(link.shown), EACCES);
                }
                climbed = std::move(up);
                here = climbed.get();
                below = above;
            }
        }
        SaveName name;
        name.outcome = SaveName::Outcome::Resolved;
        name.folder = std::move(at);
        name.entry = part;
        return name;
    };
    while (!pending.empty()) {
        const QByteArray part = pending.back();
        pending.pop_back();
        const bool last = pending.empty();
        if (part == "." || part == "..") {
            if (last)
                return failed(EISDIR);
            if (part == "..") {
                UniqueFd up(::openat(folder.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (!up.valid())
                    return failed(errno);
                folder = std::move(up);
            }
            continue;
        }
        // The entry itself, a link included, so that what is judged below is
        // what is followed: nothing is looked up by name twice.
        UniqueFd entry(::openat(folder.get(), part.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!entry.valid()) {
            if (errno == ENOENT && last)
                return resolved(std::move(folder), part, nullptr);
            return failed(errno);
        }
        struct stat st;
        if (::fstat(entry.get(), &st) != 0)
            return failed(errno);
        if (S_ISLNK(st.st_mode)) {
            if (++links > kMaxLinks)
                return refused(loopRefusal(given), ELOOP);
            struct stat holder;
            if (::fstat(folder.get(), &holder) != 0)
                return failed(errno);
            // The first link of a name is shown as the user spelled it.
            const auto shown = [&] { return links == 1 && last ? given : joined(kernelName(folder.get()), part); };
            if (!mayFollowLink(st.st_uid, holder.st_uid, holder.st_mode, me))
                return refused(linkRefusal(shown()), EACCES);
            if (st.st_uid != me && st.st_uid != 0
                && std::none_of(othersLinks.begin(), othersLinks.end(),
                                [&](const OthersLink& link) { return link.owner == st.st_uid; }))
                othersLinks.push_back({st.st_uid, groupsOf(st.st_uid), shown()});
            QByteArray text;
            if (!readLink(entry.get(), st.st_size, &text))
                return failed(errno);
            if (text.isEmpty())
                return failed(ENOENT);
            if (text.startsWith('/')) {
                folder.reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (!folder.valid())
                    return failed(errno);
            }
            pushParts(text, &pending);
            if (pending.empty())
                return failed(EISDIR);
            continue;
        }
        if (last)
            return resolved(std::move(folder), part, &st);
        if (!S_ISDIR(st.st_mode))
            return failed(ENOTDIR);
        folder = std::move(entry);
    }
    return failed(EISDIR);
}

