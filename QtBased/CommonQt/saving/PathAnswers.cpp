#include "saving/PathAnswers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include <cerrno>
#include <limits>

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
    // The paths waiting for a thread; the threads alive, and those of them
    // inside a look (the others take the next queued path).
    std::deque<QString> queued;
    int threads = 0;
    int busy = 0;
    // Read-only once made: the looks' threads call it.
    FileProbe probe;
    int threadLimit = 0;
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

// Takes queued paths until none is left: looks at each and keeps what it found.
void PathAnswers::lookAtQueued(const std::shared_ptr<Shared>& shared)
{
    std::unique_lock<std::mutex> lock(shared->mutex);
    while (!shared->queued.empty()) {
        const QString path = shared->queued.front();
        shared->queued.pop_front();
        ++shared->busy;
        lock.unlock();
        Detail detail;
        const Answer answer = answerOf(QFile::encodeName(path), &detail.error);
        const FolderMedium medium = answer == Answer::Folder ? FolderMedium::of(path) : FolderMedium();
        if (answer == Answer::File && shared->probe)
            detail.contentKind = shared->probe(path);
        lock.lock();
        --shared->busy;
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
    }
    --shared->threads;
}

PathAnswers::PathAnswers(QObject* parent, FileProbe probe, int threadLimit)
    : QObject(parent), mShared(std::make_shared<Shared>())
{
    mShared->owner = this;
    mShared->probe = std::move(probe);
    mShared->threadLimit = threadLimit;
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
        mShared->queued.push_back(path);
        awaited.emplace_back(path, entry.answers);
    }
    // Without a limit, one thread per path: a path of a share that hangs
    // holds only its own.
    const int limit = mShared->threadLimit > 0 ? mShared->threadLimit : std::numeric_limits<int>::max();
    while (mShared->threads < limit && mShared->threads - mShared->busy < int(mShared->queued.size())) {
        try {
            std::thread(lookAtQueued, mShared).detach();
            ++mShared->threads;
        } catch (const std::system_error&) {
            break;
        }
    }
    if (mShared->threads == 0) {
        // No thread to look with: the paths stay unanswered this time.
        for (const QString& path : mShared->queued)
            mShared->entries[path].looking = false;
        mShared->queued.clear();
        awaited.clear();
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

PathAnswers::Answer PathAnswers::lastAnswer(const QString& path, FolderMedium* medium) const
{
    std::lock_guard<std::mutex> lock(mShared->mutex);
    const auto found = mShared->entries.find(path);
    const bool ended = found != mShared->entries.end() && !found->second.looking && found->second.answers > 0;
    if (medium)
        *medium = ended ? found->second.medium : FolderMedium();
    return ended ? found->second.answer : Answer::NotAnswered;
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
