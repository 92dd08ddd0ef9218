#include "saving/PathAnswers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>

#include <condition_variable>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include <cerrno>

#include <sys/stat.h>

struct PathAnswers::Shared
{
    struct Entry
    {
        Answer answer = Answer::NotAnswered;
        FolderMedium medium;
        Detail detail;
        bool looking = false;
        // A caller stopped waiting for this look: its answer is news.
        bool late = false;
        quint64 answers = 0;
    };

    std::mutex mutex;
    std::condition_variable done;
    std::map<QString, Entry> entries;
    // Read-only once made: the looks' threads call it.
    FileProbe probe;
    // Cleared when the object goes; a look that ends later tells no one.
    PathAnswers* owner = nullptr;
};

namespace {

PathAnswers::Answer answerOf(const QByteArray& name, int* error)
{
    struct stat info;
    if (::stat(name.constData(), &info) != 0) {
        *error = errno;
        return PathAnswers::Answer::Missing;
    }
    if (S_ISDIR(info.st_mode))
        return PathAnswers::Answer::Folder;
    return S_ISREG(info.st_mode) ? PathAnswers::Answer::File : PathAnswers::Answer::Missing;
}

} // namespace

PathAnswers::PathAnswers(QObject* parent, FileProbe probe) : QObject(parent), mShared(std::make_shared<Shared>())
{
    mShared->owner = this;
    mShared->probe = std::move(probe);
}

PathAnswers::~PathAnswers()
{
    // Under the lock, so that a look that ends now posts nothing to an object
    // that is going.
    std::lock_guard<std::mutex> lock(mShared->mutex);
    mShared->owner = nullptr;
}

QVector<PathAnswers::Answer> PathAnswers::look(const QStringList& paths, std::chrono::milliseconds bound,
                                               QVector<FolderMedium>* media, QVector<Detail>* details)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    std::unique_lock<std::mutex> lock(mShared->mutex);
    // The answer count each fresh look waits to pass; a path whose earlier
    // look still hangs is not waited for again.
    std::vector<std::pair<QString, quint64>> awaited;
    for (const QString& path : paths) {
        Shared::Entry& entry = mShared->entries[path];
        if (entry.looking) {
            entry.late = true;
            continue;
        }
        entry.looking = true;
        try {
            std::thread([shared = mShared, path, name = QFile::encodeName(path)] {
                Detail detail;
                const Answer answer = answerOf(name, &detail.error);
                const FolderMedium medium = answer == Answer::Folder ? FolderMedium::of(path) : FolderMedium();
                if (answer == Answer::File && shared->probe)
                    detail.probed = shared->probe(path);
                std::lock_guard<std::mutex> lock(shared->mutex);
                Shared::Entry& entry = shared->entries[path];
                entry.answer = answer;
                entry.medium = medium;
                entry.detail = detail;
                entry.looking = false;
                ++entry.answers;
                shared->done.notify_all();
                if (entry.late && shared->owner) {
                    entry.late = false;
                    QMetaObject::invokeMethod(shared->owner, "answered", Qt::QueuedConnection);
                }
            }).detach();
        } catch (const std::system_error&) {
            // No thread to look with: the path stays unanswered this time.
            entry.looking = false;
            continue;
        }
        awaited.emplace_back(path, entry.answers);
    }
    const auto allAnswered = [&] {
        for (const auto& wait : awaited) {
            if (mShared->entries[wait.first].answers == wait.second)
                return false;
        }
        return true;
    };
    mShared->done.wait_until(lock, deadline, allAnswered);

    QVector<Answer> answers;
    answers.reserve(paths.size());
    if (media)
        media->clear();
    if (details)
        details->clear();
    for (const QString& path : paths) {
        Shared::Entry& entry = mShared->entries[path];
        if (entry.looking) {
            entry.late = true;
            answers.append(Answer::NotAnswered);
        } else {
            answers.append(entry.answer);
        }
        if (media)
            media->append(entry.looking ? FolderMedium() : entry.medium);
        if (details)
            details->append(entry.looking ? Detail() : entry.detail);
    }
    return answers;
}

PathAnswers& PathAnswers::shared()
{
    static PathAnswers answers;
    return answers;
}

QString PathAnswers::firstAnsweringFolder(const QList<Place>& places, std::chrono::milliseconds bound)
{
    QStringList folders;
    for (const Place& place : places) {
        if (!place.folder.isEmpty())
            folders.append(place.folder);
    }
    QVector<FolderMedium> media;
    const QVector<Answer> answers = look(folders, bound, &media);
    int i = 0;
    for (const Place& place : places) {
        if (place.folder.isEmpty())
            continue;
        const bool answered = answers.at(i) == Answer::Folder;
        // A medium that cannot be told now (an older kernel, no permission to
        // resolve) refuses nothing.
        const bool onItsMedium = !place.medium.isKnown() || !media.at(i).isKnown() || media.at(i) == place.medium;
        if (answered && onItsMedium)
            return place.folder;
        ++i;
    }
    return QString();
}

QString PathAnswers::nearestAnsweringFolder(const QString& path, std::chrono::milliseconds bound)
{
    return nearestAnsweringFolder(Place{path, FolderMedium()}, bound);
}

QString PathAnswers::nearestAnsweringFolder(const Place& place, std::chrono::milliseconds bound)
{
    const QString& path = place.folder;
    if (path.isEmpty())
        return QString();
    // Every level at once: a hung share costs one bound, not one per level.
    QStringList levels;
    QString level = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    for (;;) {
        levels.append(level);
        const QString parent = QFileInfo(level).absolutePath();
        if (parent == level)
            break;
        level = parent;
    }
    QVector<FolderMedium> media;
    const QVector<Answer> answers = look(levels, bound, &media);
    for (int i = 0; i < levels.size(); ++i) {
        if (answers.at(i) == Answer::Folder) {
            // As firstAnsweringFolder: a medium that cannot be told refuses nothing.
            const bool onItsMedium =
                !place.medium.isKnown() || !media.at(i).isKnown() || media.at(i) == place.medium;
            return onItsMedium ? levels.at(i) : QString();
        }
        if (answers.at(i) == Answer::NotAnswered)
            return QString();
    }
    return QString();
}
