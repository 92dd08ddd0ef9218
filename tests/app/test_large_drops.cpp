// A drag of thousands of files over the main window and their drop: their
// looks share a few threads (a process's threads are finite), and the window
// waits for them no longer than for the looks at a few files, with no wait
// per file.
#include "ShownMainWindow.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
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

TEST(LargeDrops, ThousandsOfFilesAreLookedAtByAFewThreadsWithoutAWaitEach)
{
    ShownMainWindow f;
    // Notes, not scans: nothing is opened afterwards, all of them are looked at.
    QStringList many;
    for (int i = 0; i < 3000; ++i) {
        const QString path = f.dir.filePath(QStringLiteral("note %1.txt").arg(i));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("a note, not a scan\n");
        many.append(path);
    }
    const QStringList few = many.mid(0, 3);

    const int before = threadCount();
    qint64 fewHeld = 0;
    qint64 manyHeld = 0;
    const int most = mostThreadsDuring([&] {
        fewHeld = heldByDragAndDrop(f.window, few);
        manyHeld = heldByDragAndDrop(f.window, many);
    });
    // A handful of threads look, however many files there are.
    EXPECT_LE(most - before, 8) << "threads before: " << before << ", at most: " << most;
    // No wait per file: a millisecond each would be three seconds.
    EXPECT_LT(manyHeld, fewHeld + 3000) << "3 files: " << fewHeld << " ms, 3000 files: " << manyHeld << " ms";
    // The looks end, and their threads with them.
    EXPECT_TRUE(waitFor([&] { return threadCount() <= before; })) << threadCount() << " threads, " << before << " before";
    EXPECT_TRUE(f.dialogs.messages().isEmpty()) << qPrintable(f.dialogs.lastText());
}
