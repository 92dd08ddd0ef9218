#include "settings/DataFolders.h"

#include "saving/PathAnswers.h"
#include "settings/RememberedFolder.h"

#include "settings/ProductName.h"
#include "saving/GuardedSaveFile.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QStandardPaths>
#include <QStringList>
#include <QTextStream>

#include <cerrno>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

constexpr mode_t kFolderMode = 0775;
constexpr mode_t kFileMode = 0664;

QString cleanAbsolutePath(const QString& path)
{
    return QDir::cleanPath(QDir(path).absolutePath());
}

bool isFolder(const QString& path)
{
    return QFileInfo(path).isDir();
}

// Whether the resolved path lies strictly inside the resolved folder.
bool isInside(const QString& resolvedPath, const QString& resolvedFolder)
{
    if (resolvedPath.isEmpty() || resolvedFolder.isEmpty())
        return false;
    const QString prefix = resolvedFolder.endsWith(QLatin1Char('/')) ? resolvedFolder : resolvedFolder + QLatin1Char('/');
    return resolvedPath.startsWith(prefix) && resolvedPath.size() > prefix.size();
}

// Whether what is at the path (if anything, also a link to nothing) stays
// inside the folder once every link is followed. A link planted in the folder
// may lead anywhere, and a link to nothing would be written through to where
// it points.
bool resolvesInside(const QString& path, const QString& folder)
{
    const QFileInfo entry(path);
    if (!entry.exists() && !entry.isSymLink())
        return true;
    return isInside(entry.canonicalFilePath(), QFileInfo(folder).canonicalFilePath());
}

} // namespace

QFileDevice::Permissions dataFolderPermissions()
{
    return QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
         | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser
         | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
         | QFileDevice::ReadOther | QFileDevice::ExeOther;
}

QFileDevice::Permissions dataFilePermissions()
{
    return QFileDevice::ReadOwner | QFileDevice::WriteOwner
         | QFileDevice::ReadUser | QFileDevice::WriteUser
         | QFileDevice::ReadGroup | QFileDevice::WriteGroup
         | QFileDevice::ReadOther;
}

bool saveDataXmlFile(const QDomDocument& document, const QString& path, QString* cause)
{
    GuardedSaveFile file(path);
    const auto failed = [&] {
        if (cause)
            *cause = saveFileFailure(file);
        return false;
    };
    if (!file.open(QIODevice::WriteOnly))
        return failed();
    // The mode is given through the save, before the file is in place: by
    // name afterwards it could reach whatever lies at the name by then.
    file.setPermissions(dataFilePermissions());
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    document.save(stream, 1);
    stream.flush();
    if (stream.status() != QTextStream::Ok || !commitSaveFile(file))
        return failed();
    return true;
}

namespace {

// Makes one folder level, which gets mode as the umask narrows it, and always
// the owner's read, write and search, so that the folders made on the way can
// be written into whatever the umask. Inside a folder its group writes to (a
// lab's data root), the new level is the group's to write as well, as the
// folder above says: else, under the usual umask, the first member to start
// the program would lock the others out of the folders it made. Only where
// the new level has that very group: elsewhere (a folder without the set-group
// bit, a shared temporary folder) its group is the user's own, which the
// folder above never let write. Answers mkdir's errno, 0 when made.
int makeFolderLevel(const QByteArray& level, mode_t mode)
{
    if (::mkdir(level.constData(), mode) != 0)
        return errno;
    struct stat above;
    const int slash = level.lastIndexOf('/');
    const QByteArray parent = slash > 0 ? level.left(slash) : QByteArray("/");
    const bool groupWritesAbove = ::stat(parent.constData(), &above) == 0 && (above.st_mode & S_IWGRP);
    // Through a descriptor of the new level: nothing that replaced it
    // meanwhile has its mode changed.
    struct stat info;
    const int fd = ::open(level.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 && ::fstat(fd, &info) == 0 && info.st_uid == ::geteuid()) {
        const mode_t shared =
            groupWritesAbove && info.st_gid == above.st_gid ? mode_t(above.st_mode & mode & 0070) : mode_t(0);
        const mode_t wanted = (info.st_mode & 07777) | 0700 | shared;
        if (wanted != (info.st_mode & 07777))
            ::chmod(descriptorName(fd).constData(), wanted);
    }
    if (fd >= 0)
        ::close(fd);
    return 0;
}

// Makes the folder with every missing level on the way, as `mkdir -p` does:
// each level is the name up to it as the kernel resolves it (links and ".."
// taken on the folders that really hold them, never cleaned away as text, so
// that a later save into the folder, which resolves the same way, meets it).
// Each new level is made by makeFolderLevel.
bool makeFolders(const QString& path, mode_t mode)
{
    if (path.isEmpty())
        return false;
    QByteArray name = QFile::encodeName(path);
    if (!name.startsWith('/'))
        name = QFile::encodeName(QDir::currentPath()) + '/' + name;
    struct stat info;
    if (::stat(name.constData(), &info) == 0)
        return S_ISDIR(info.st_mode);
    for (int end = name.indexOf('/', 1);; end = name.indexOf('/', end + 1)) {
        const QByteArray level = end < 0 ? name : name.left(end);
        if (!level.endsWith('/'))
            makeFolderLevel(level, mode);
        if (end < 0)
            break;
    }
    return ::stat(name.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

bool createDataFolder(const QString& path)
{
    return makeFolders(path, kFolderMode);
}

bool createPrivateFolder(const QString& path)
{
    return makeFolders(path, 0700);
}

bool restrictDataPermissions(const QFileDevice& file)
{
    // Through the descriptor: the name may lead elsewhere by now.
    const int fd = file.handle();
    struct stat info;
    if (fd < 0 || ::fstat(fd, &info) != 0)
        return false;
    const mode_t current = info.st_mode & 07777;
    if ((current & ~kFileMode) == 0)
        return true;
    return ::fchmod(fd, current & kFileMode) == 0;
}

QString expandEnvironmentVariable(const QString& text)
{
    const int first = text.indexOf(QLatin1Char('%'));
    if (first < 0)
        return text;
    const int second = text.indexOf(QLatin1Char('%'), first + 1);
    if (second < 0)
        return text;
    const QString name = text.mid(first + 1, second - first - 1);
    const QString value = name.isEmpty() ? QString() : QString::fromLocal8Bit(qgetenv(name.toLocal8Bit().constData()));
    QString result = text;
    result.replace(first, second - first + 1, value);
    return result;
}

QString commonAppDataDir()
{
    const QByteArray root = qgetenv("LUMISTO_DATA_DIR");
    if (!root.isEmpty())
        return cleanAbsolutePath(QFile::decodeName(root));
    return cleanAbsolutePath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                             + QLatin1Char('/') + makerName() + QLatin1Char('/') + productName());
}

QString commonAppDataMakerDir()
{
    return QFileInfo(commonAppDataDir()).absolutePath();
}

QString userAppDataDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QString userAppDataProductDir()
{
    return userAppDataDir() + QLatin1Char('/') + makerName() + QLatin1Char('/') + productName();
}

QString personalDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

namespace {

struct StartFolder
{
    bool remembered = false;
    QString folder;
};

StartFolder& theStartFolder()
{
    static StartFolder start;
    return start;
}

// The process's current folder as the kernel names it; empty where it is
// gone (the kernel names no path for a deleted folder or one of a share
// that left), never a guess from $PWD or another folder.
QString currentFolderNow()
{
    std::vector<char> buffer(4096);
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()))
            return QFile::decodeName(buffer.data());
        if (errno != ERANGE || buffer.size() > (1u << 20))
            return QString();
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace

QString startFolder()
{
    const StartFolder& start = theStartFolder();
    return start.remembered ? start.folder : currentFolderNow();
}

void rememberStartFolder()
{
    StartFolder& start = theStartFolder();
    start.folder = currentFolderNow();
    start.remembered = true;
}

bool createCommonAppDataDirs()
{
    const QString maker = commonAppDataMakerDir();
    if (!isFolder(maker) && !createDataFolder(maker))
        return false;
    const QString root = commonAppDataDir();
    return isFolder(root) || createDataFolder(root);
}

bool createCommonAppDataSubdir(const QString& name)
{
    // Folder names come from devices (serial numbers) and callers; every level
    // must be a plain name so that the folder stays inside the data root.
    const QStringList levels = name.split(QLatin1Char('/'));
    for (const QString& level : levels) {
        if (!isValidFileName(level))
            return false;
    }
    const QString root = commonAppDataDir();
    if (!isFolder(root) && !createDataFolder(root))
        return false;
    // Level by level, so that no link met on the way leads out of the root.
    QString path = root;
    for (const QString& level : levels) {
        path += QLatin1Char('/') + level;
        const QFileInfo entry(path);
        if (entry.exists() || entry.isSymLink()) {
            if (!entry.isDir() || !resolvesInside(path, root))
                return false;
        } else if (const int error = makeFolderLevel(QFile::encodeName(path), kFolderMode);
                   error != 0 && error != EEXIST) {
            return false;
        }
    }
    return isFolder(path);
}

QString nearestExistingDir(const QString& path)
{
    if (path.isEmpty())
        return QString();
    // The remembered folder may lie on a share that hangs: the window's thread
    // waits for it no longer than for a disk.
    const QString found = PathAnswers::shared().nearestAnsweringFolder(path);
    return found.isEmpty() ? personalDir() : found;
}

QString nearestExistingDir(const RememberedFolder& remembered)
{
    if (remembered.folder.isEmpty())
        return QString();
    if (!remembered.medium.isKnown()) {
        // Without its medium the folder is taken only while it answers as
        // itself, never climbed: above a folder of a share that left lies
        // the empty mount point, which a save would take for the share.
        const QString found = PathAnswers::shared().firstAnsweringFolder({{remembered.folder, {}}});
        return found.isEmpty() ? personalDir() : found;
    }
    const QString found = PathAnswers::shared().nearestAnsweringFolder({remembered.folder, remembered.medium});
    return found.isEmpty() ? personalDir() : found;
}

QString documentStartFolder(const QString& documentFolder, const FolderMedium& medium,
                            const RememberedFolder& otherwise)
{
    const QString folder = PathAnswers::shared().nearestAnsweringFolder({documentFolder, medium});
    return folder.isEmpty() ? nearestExistingDir(otherwise) : folder;
}

QRegularExpression fileNameRegExp()
{
    // \z rather than $: "$" would also match before a final line feed.
    static const QRegularExpression expression(QStringLiteral(
        R"(^(?!\.{1,2}\z)[^ \\/:*?"<>|\x00-\x1f\x7f]+([ ]+[^ \\/:*?"<>|\x00-\x1f\x7f]+)*\z)"));
    return expression;
}

bool isValidFileName(const QString& name)
{
    return !name.isEmpty() && name.size() <= kMaxFileNameLength && fileNameRegExp().match(name).hasMatch();
}

QString confinedFilePath(const QString& folder, const QString& name)
{
    if (folder.isEmpty() || !isValidFileName(name))
        return QString();
    const QString base = cleanAbsolutePath(folder);
    const QString path = QDir::cleanPath(base + QLatin1Char('/') + name);
    const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    if (!path.startsWith(prefix) || path.size() == prefix.size())
        return QString();
    if (!resolvesInside(path, base))
        return QString();
    return path;
}

void setFileNameValidator(QLineEdit* lineEdit)
{
    if (!lineEdit)
        return;
    lineEdit->setValidator(new QRegularExpressionValidator(fileNameRegExp(), lineEdit));
    lineEdit->setMaxLength(kMaxFileNameLength);
}
