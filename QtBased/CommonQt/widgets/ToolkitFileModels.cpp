#include "widgets/ToolkitFileModels.h"

#include "saving/PathAnswers.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QMetaObject>
#include <QPair>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QVector>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

using Entries = QVector<QPair<QString, QFileInfo>>;

// The model's own answer to its thread's news of a folder's entries: ours
// are handed to it the same way.
const char kEntriesSlot[] = "_q_fileSystemChanged";
const char kEntriesType[] = "QVector<QPair<QString,QFileInfo> >";

const QString kWatcherName = QStringLiteral("lumisto_answering_entries");

// The mount points of the process as the kernel lists them (its own file,
// which never waits for a mounted file system), with their escapes undone.
std::set<QByteArray> mountPoints()
{
    std::set<QByteArray> points;
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return points;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 5)
            continue;
        const QByteArray& escaped = fields.at(4);
        QByteArray point;
        point.reserve(escaped.size());
        for (int i = 0; i < escaped.size(); ++i) {
            const auto octal = [&](int at) { return at < escaped.size() && escaped.at(at) >= '0' && escaped.at(at) <= '7'; };
            if (escaped.at(i) == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
                point.append(char(((escaped.at(i + 1) - '0') << 6) | ((escaped.at(i + 2) - '0') << 3)
                                  | (escaped.at(i + 3) - '0')));
                i += 3;
            } else {
                point.append(escaped.at(i));
            }
        }
        points.insert(point);
    }
    return points;
}

// The entries of folder that answer: read on the calling thread, which may
// wait for the folder itself. Each entry is looked at as the toolkit's own
// thread looks at it; but one that leads to another file system (a share
// mounted there, a link) is looked at with PathAnswers' bound first and left
// out where it does not answer, so that it holds none of the others.
Entries answeringEntries(const QString& folder)
{
    const QByteArray name = QFile::encodeName(folder);
    DIR* dir = ::opendir(name.constData());
    if (!dir)
        return Entries();
    QByteArray real = name;
    if (char* resolved = ::realpath(name.constData(), nullptr)) {
        real = resolved;
        std::free(resolved);
    }
    if (!real.endsWith('/'))
        real.append('/');
    const std::set<QByteArray> mounts = mountPoints();

    struct Entry
    {
        QString path;
        bool foreign = false;
    };
    std::vector<Entry> entries;
    QStringList foreign;
    const QDir shown(folder);
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray own(entry->d_name);
        if (own == "." || own == "..")
            continue;
        // A mount point is known by its name alone: any look at it is a look
        // at the file system mounted there.
        bool leads = mounts.count(real + own) > 0 || entry->d_type == DT_LNK;
        if (!leads && entry->d_type == DT_UNKNOWN) {
            struct stat info;
            leads = ::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(info.st_mode);
        }
        entries.push_back({shown.filePath(QFile::decodeName(own)), leads});
        if (leads)
            foreign.append(entries.back().path);
    }
    ::closedir(dir);

    const QVector<PathAnswers::Answer> answers = PathAnswers::shared().look(foreign, PathAnswers::kBound);
    Entries found;
    found.reserve(int(entries.size()));
    int i = 0;
    for (const Entry& entry : entries) {
        if (entry.foreign && answers.at(i++) == PathAnswers::Answer::NotAnswered)
            continue;
        QFileInfo info(entry.path);
        // Everything the model asks of it later is read here, off the
        // window's thread, and kept in it.
        info.exists();
        info.isSymLink();
        info.isDir();
        info.isHidden();
        info.size();
        info.lastModified();
        info.permissions();
        found.append(qMakePair(info.fileName(), info));
    }
    return found;
}

// The folders whose entries are being read now, program-wide: a folder that
// hangs holds one thread, however often it is shown. Never destroyed, as the
// threads that use it may outlive everything else.
struct FolderLooks
{
    std::mutex mutex;
    std::set<QString> busy;
};

FolderLooks& folderLooks()
{
    static auto* looks = new FolderLooks;
    return *looks;
}

class Watcher final : public QObject
{
public:
    explicit Watcher(QFileSystemModel* model) : QObject(model), mModel(model), mShared(std::make_shared<Shared>())
    {
        setObjectName(kWatcherName);
        mShared->owner = this;
        // Made on the window's thread, so that its late answers are told there.
        PathAnswers::shared();
        connect(model, &QFileSystemModel::directoryLoaded, this, [this](const QString& folder) { mLoaded.insert(folder); });
        connect(model, &QFileSystemModel::rootPathChanged, this, &Watcher::folderShown);
        folderShown(model->rootPath());
    }

    ~Watcher() override
    {
        // Under the lock, so that a look that ends now tells no one that is going.
        std::lock_guard<std::mutex> lock(mShared->mutex);
        mShared->owner = nullptr;
    }

private:
    struct Shared
    {
        std::mutex mutex;
        Watcher* owner = nullptr;
    };

    void folderShown(const QString& folder)
    {
        if (folder.isEmpty() || folder == QLatin1String("."))
            return;
        QTimer::singleShot(PathAnswers::kBound, this, [this, folder] {
            if (!mLoaded.contains(folder) && mModel->rootPath() == folder)
                look(folder);
        });
    }

    void look(const QString& folder)
    {
        {
            std::lock_guard<std::mutex> lock(folderLooks().mutex);
            if (!folderLooks().busy.insert(folder).second)
                return;
        }
        try {
            std::thread([shared = mShared, folder] {
                const Entries entries = answeringEntries(folder);
                {
                    std::lock_guard<std::mutex> lock(folderLooks().mutex);
                    folderLooks().busy.erase(folder);
                }
                std::lock_guard<std::mutex> lock(shared->mutex);
                if (Watcher* owner = shared->owner) {
                    QMetaObject::invokeMethod(
                        owner, [owner, folder, entries] { owner->handOver(folder, entries); }, Qt::QueuedConnection);
                }
            }).detach();
        } catch (const std::system_error&) {
            // No thread to look with: the model's own look is all there is.
            std::lock_guard<std::mutex> lock(folderLooks().mutex);
            folderLooks().busy.erase(folder);
        }
    }

    void handOver(const QString& folder, const Entries& entries)
    {
        // Only into the folder the model shows: its node is there, so handing
        // the entries over looks at nothing on this thread.
        if (entries.isEmpty() || mModel->rootPath() != folder)
            return;
        QMetaObject::invokeMethod(mModel, kEntriesSlot, Qt::DirectConnection, Q_ARG(QString, folder),
                                  QGenericArgument(kEntriesType, &entries));
    }

    QFileSystemModel* mModel;
    QSet<QString> mLoaded;
    std::shared_ptr<Shared> mShared;
};

// The released models that still wait for their thread. Never destroyed: a
// model whose share hangs when the program ends is left to the end, whose
// wait would hold the program.
std::set<QFileSystemModel*>& heldModels()
{
    static auto* held = new std::set<QFileSystemModel*>;
    return *held;
}

// An empty folder of the program's own: its look is the last a released
// model's thread takes up.
QString emptyFolderForReleasedModels()
{
    static std::unique_ptr<QTemporaryDir> folder;
    // Made again where something took it away.
    if (!folder || !folder->isValid() || !QFileInfo(folder->path()).isDir())
        folder = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("lumisto-XXXXXX")));
    return folder->isValid() ? folder->path() : QString();
}

} // namespace

namespace ToolkitFileModels {

void watch(QFileSystemModel* model)
{
    if (model && !model->findChild<QObject*>(kWatcherName, Qt::FindDirectChildrenOnly))
        new Watcher(model);
}

void release(QObject* owner)
{
    if (!owner)
        return;
    const QList<QFileSystemModel*> models = owner->findChildren<QFileSystemModel*>();
    for (QFileSystemModel* model : models) {
        model->setParent(nullptr);
        qDeleteAll(model->findChildren<QObject*>(kWatcherName, Qt::FindDirectChildrenOnly));
        heldModels().insert(model);
        QObject::connect(model, &QObject::destroyed, [model] { heldModels().erase(model); });
        const QString emptyFolder = emptyFolderForReleasedModels();
        // Without an empty folder to look at, the model is kept to the end.
        if (emptyFolder.isEmpty())
            continue;
        // A change in a folder it showed would send its thread back there.
        model->setOption(QFileSystemModel::DontWatchForChanges, true);
        QObject::connect(model, &QFileSystemModel::directoryLoaded, model, [model, emptyFolder](const QString& folder) {
            if (folder == emptyFolder)
                model->deleteLater();
        });
        model->setRootPath(emptyFolder);
    }
}

int held()
{
    return int(heldModels().size());
}

} // namespace ToolkitFileModels
