// Looks at paths that may lie on a share that stopped answering: what answers
// in time is told as it is, what does not is "not answered" once the bound
// has passed, and its late answer is announced and then told.
#include "saving/PathAnswers.h"

#include "StalledShare.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QCoreApplication>
#include <QTemporaryDir>

using Answer = PathAnswers::Answer;

TEST(PathAnswers, AStalledShareIsNotAnsweredInTimeAndItsLateAnswerIsAnnounced)
{
    StalledShare share;
    if (!share.isMounted())
        GTEST_SKIP() << qPrintable(share.whyNotMounted());
    QFile(share.source("gel.scn")).open(QIODevice::WriteOnly);
    QTemporaryDir local;
    QFile(QDir(local.path()).filePath("here.scn")).open(QIODevice::WriteOnly);
    const QStringList paths = {share.path("gel.scn"), QDir(local.path()).filePath("here.scn"),
                               QDir(local.path()).filePath("gone.scn"), local.path()};

    PathAnswers answers;
    EXPECT_EQ(answers.look(paths, std::chrono::seconds(3)),
              (QVector<Answer>{Answer::File, Answer::File, Answer::Missing, Answer::Folder}));

    int late = 0;
    QObject::connect(&answers, &PathAnswers::answered, [&late] { ++late; });
    // The share stalls far longer than any look here; the disk's paths answer
    // well within a bound that no loaded machine reaches.
    share.stall(std::chrono::minutes(3));
    EXPECT_EQ(answers.look(paths, std::chrono::seconds(3)),
              (QVector<Answer>{Answer::NotAnswered, Answer::File, Answer::Missing, Answer::Folder}));
    // Asked again while its look still hangs, the share is not waited for:
    // answered long before the minute it would wait.
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(answers.look(paths.mid(0, 1), std::chrono::minutes(1)), QVector<Answer>{Answer::NotAnswered});
    EXPECT_LT(timer.elapsed(), 30000);
    QCoreApplication::processEvents();
    EXPECT_EQ(late, 0);

    share.resume();
    timer.restart();
    while (late == 0 && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_GT(late, 0);
    EXPECT_EQ(answers.look(paths.mid(0, 1), std::chrono::seconds(3)), QVector<Answer>{Answer::File});
    EXPECT_FALSE(share.wasReleasedByWatchdog());
}
