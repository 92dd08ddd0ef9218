// Whether files and folders are there, asked of the file system on threads of
// their own. A share that stopped answering (a network or FUSE mount whose
// server or daemon hangs) leaves a look at one of its paths waiting in the
// kernel for as long as it hangs; only the open or save of a file there may
// wait for it, never a menu, the Start Page or the choice of a folder. So a
// caller waits a bound at most: a path that has not answered by then is "not
// answered", its look goes on, and when it answers late the object says so
// through answered(). A path whose look is still waiting is not looked at
// again, so a hung share holds one thread per path, however often it is asked;
// an object made with a limit looks with that many threads at most, the
// other paths waiting their turn (a drop of thousands of files). Those
// threads are never joined: the program ends without them.
//
// Every path the window's thread looks at that a user chose or the program
// remembers (start folders, remembered folders, the folders of documents) is
// looked at here.
#pragma once

#include "saving/FolderMedium.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <chrono>
#include <functional>
#include <memory>

class PathAnswers : public QObject
{
    Q_OBJECT

public:
    enum class Answer { NotAnswered, Missing, File, Folder };

    // What a probe says of a file's content (its kind, say); read on the
    // thread that looked at the file, so within the same bound.
    using FileProbe = std::function<int(const QString& path)>;

    // With a probe, every path that answers as a file is read with it too.
    // With a thread limit, no more than that many looks run at once.
    explicit PathAnswers(QObject* parent = nullptr, FileProbe probe = FileProbe(), int threadLimit = 0);
    ~PathAnswers() override;

    // What else a look found: the errno of a path that is not there (no such
    // file, or no permission to search a folder on the way: "Missing" is
    // both), and what the probe said of a file's content (0 without a probe).
    struct Detail
    {
        int error = 0;
        int contentKind = 0;
    };

    // What the file system says of each path, waiting `bound` at most for all
    // of them together. With media, the medium each answered folder lies on
    // (unknown for the others), found on the same thread as its answer; with
    // details, what else was found of each (nothing for an unanswered one).
    QVector<Answer> look(const QStringList& paths, std::chrono::milliseconds bound,
                         QVector<FolderMedium>* media = nullptr, QVector<Detail>* details = nullptr);

    // What the last look at the path that has ended found, without looking
    // again: NotAnswered while a look at it still waits, or where none was
    // made. With medium, the medium of a folder found.
    Answer lastAnswer(const QString& path, FolderMedium* medium = nullptr) const;

    // The one the program's start folders are looked at with, so that a hung
    // share holds one thread per path in the whole program.
    static PathAnswers& shared();

    // A folder a dialog or a save may start in, and the medium it must lie on
    // (unknown: any).
    struct Place
    {
        QString folder;
        FolderMedium medium;
    };
    // The first of the places that answers in time as a folder on its medium;
    // the empty text when none does. A share that left behind its empty mount
    // point is not the folder it held.
    QString firstAnsweringFolder(const QList<Place>& places, std::chrono::milliseconds bound = kBound);
    // The folder itself when it answers in time, else its nearest parent that
    // does; the empty text when a level below that one does not answer (its
    // share hangs: what lies above it is the folder the share is mounted in)
    // or when none answers.
    QString nearestAnsweringFolder(const QString& path, std::chrono::milliseconds bound = kBound);
    // The same on the place's medium: the empty text also when the folder
    // found lies on another (the place's share left its empty mount point,
    // or the disk below it, behind).
    QString nearestAnsweringFolder(const Place& place, std::chrono::milliseconds bound = kBound);

    // How long a window waits for a share before it goes on without it: long
    // enough for any disk that answers, short enough that a user sees no stop.
    static constexpr std::chrono::milliseconds kBound{250};

signals:
    // A look that its caller had stopped waiting for has answered.
    void answered();

private:
    struct Shared;
    static void lookAtQueued(const std::shared_ptr<Shared>& shared);
    std::shared_ptr<Shared> mShared;
};
