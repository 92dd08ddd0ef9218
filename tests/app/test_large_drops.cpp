// A drag of thousands of files over the main window and their drop: their
// looks share a few threads (a process's threads are finite), and the window
// waits for them about one bound at most, with no wait per file.
#include "ShownMainWindow.h"
#include "StalledShare.h"
#include "ToolkitFileDialogs.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// The most threads the process had while `act` ran, sampled all along.
int mostThreadsDuring(const std::function<void()>& act)
{
    std::atomic<bool> done{false};
    std::atomic<int> most{threadCount()};
    std::thread sampler([&] {
        while (!done) {
            const int now = threadCount();
            int seen = most;
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            std::this_thread::yield();
        }
    });
    act();
    done = true;
    sampler.join();
    // Not counting the sampler itself.
    return most - 1;
}

// How long the window's thread is held by a drag entering with the files
// and their drop.
qint64 heldByDragAndDrop(QWidget& window, const QStringList& paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    data.setUrls(urls);
    QElapsedTimer timer;
    timer.start();
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &drop);
    return timer.elapsed();
}

} // namespace

// The files written into `folder`: notes, not scans, so that nothing is
// opened afterwards and all of them are looked at.
QStringList writeNotes(const QString& folder, int count)
{
    QStringList notes;
    for (int i = 0; i < count; ++i) {
        const QString path = folder + QStringLiteral("/note %1.txt").arg(i);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("a note, not a scan\n");
        notes.append(path);
    }
    return notes;
}

TEST(LargeDrops, ThousandsOfFilesAreLookedAtByAFewThreads)
{
    ShownMainWindow f;
    const QStringList many = writeNotes(f.dir.path(), 3000);
    const int before = threadCount();
    const int most = mostThreadsDuring([&] { heldByDragAndDrop(f.window, many); });
    // A handful of threads look, however many files there are.
    EXPECT_LE(most - before, 8) << "threads before: " << before << ", at most: " << most;
    // The looks end, and their threads with them.
    EXPECT_TRUE(waitFor([&] { return threadCount() <= before; })) << threadCount() << " threads, " << before << " before";
    EXPECT_TRUE(f.dialogs.messages().isEmpty()) << qPrintable(f.dialogs.lastText());
}

// The wait forbidden is one per file: the window given up on each file's
// look after its bound, in turn, would be held for 3000 bounds (twelve
// minutes) by a share that stops answering. It is held for about one bound,
// and comes back long before the share does.
TEST(LargeDrops, ThousandsOfFilesOfAShareThatStopsAnsweringHoldTheWindowForNoWaitEach)
{
    StalledShare share;
    if (!share.isMounted())
        GTEST_SKIP() << qPrintable(share.whyNotMounted());
    ShownMainWindow f;
    QStringList many = writeNotes(QFileInfo(share.source(QStringLiteral("note"))).absolutePath(), 3000);
    for (QString& path : many)
        path = share.path(QFileInfo(path).fileName());
    share.stall(kStall);
    EXPECT_TRUE(answersWhileStalled(share, [&] { heldByDragAndDrop(f.window, many); }));
    share.resume();
    EXPECT_FALSE(share.wasReleasedByWatchdog());
    EXPECT_TRUE(f.dialogs.messages().isEmpty()) << qPrintable(f.dialogs.lastText());
}
