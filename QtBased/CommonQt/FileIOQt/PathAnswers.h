// Whether files and folders are there, asked of the file system on threads of
// their own. A share that stopped answering (a network or FUSE mount whose
// server or daemon hangs) leaves a look at one of its paths waiting in the
// kernel for as long as it hangs; only the open or save of a file there may
// wait for it, never a menu, the Start Page or the choice of a folder. So a
// caller waits a bound at most: a path that has not answered by then is "not
// answered", its look goes on, and when it answers late the object says so
// through answered(). A path whose look is still waiting is not looked at
// again, so a hung share holds one thread per path, however often it is asked.
// Those threads are never joined: the program ends without them.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <chrono>
#include <memory>

class PathAnswers : public QObject
{
    Q_OBJECT

public:
    enum class Answer { NotAnswered, Missing, File, Folder };

    explicit PathAnswers(QObject* parent = nullptr);
    ~PathAnswers() override;

    // What the file system says of each path, waiting `bound` at most for all
    // of them together.
    QVector<Answer> look(const QStringList& paths, std::chrono::milliseconds bound);

    // How long a window waits for a share before it goes on without it: long
    // enough for any disk that answers, short enough that a user sees no stop.
    static constexpr std::chrono::milliseconds kBound{250};

signals:
    // A look that its caller had stopped waiting for has answered.
    void answered();

private:
    struct Shared;
    std::shared_ptr<Shared> mShared;
};
