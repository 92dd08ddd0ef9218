// A share that stops answering holds only what waits on it, the open or save
// of a file there: the Start Page and the Recent Images menu list a recent
// file on it without waiting for it (a file that is gone stays off the lists),
// and Save As of a document from it opens its dialog in a folder that answers,
// so the user can save elsewhere. While the share stalls the window's thread
// must come back to its events within a few seconds; the share's watchdog
// would let it go on only after half a minute.
#include "FileIO.h"
#include "FileManager.h"
#include "ScanFiles.h"
#include "ShownMainWindow.h"
#include "StalledShare.h"
#include "app/StartupGuideDialog.h"
#include "widgets/LinkedTextLabel.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace {

// How long the window's thread is held: from the act to the first turn of its
// event loop after it.
qint64 heldFor(const std::function<void()>& act)
{
    QElapsedTimer timer;
    timer.start();
    bool turned = false;
    QTimer::singleShot(0, [&turned] { turned = true; });
    act();
    waitFor([&turned] { return turned; });
    return timer.elapsed();
}

// Far below the watchdog's half minute, far above any disk that answers.
constexpr qint64 kAnswersWithin = 5000;

QStringList shownEntries(QMenu* menu)
{
    QStringList shown;
    for (QAction* action : menu->actions()) {
        if (action->isVisible() && action->data().isValid())
            shown.append(action->data().toString());
    }
    return shown;
}

} // namespace

TEST(StalledShare, TheWindowAnswersAndOnlyTheShareWaits)
{
    StalledShare share;
    if (!share.isMounted())
        GTEST_SKIP() << qPrintable(share.whyNotMounted());
    ShownMainWindow f;
    const QString onShare = writeGelScan(share.path(), QStringLiteral("shared gel"));
    const QString local = writeGelScan(f.dir.path(), QStringLiteral("local gel"));
    const QString gone = f.dir.filePath(QStringLiteral("gone.scn"));
    // Deleted behind the share's back while it stalls.
    const QString goneFromShare = writeGelScan(share.path(), QStringLiteral("deleted gel"));
    ASSERT_TRUE(f.window.fileIO()->openFile(onShare));
    FKSettings().setRecentFileList({onShare, goneFromShare, gone, local});
    int listChanges = 0;
    QObject::connect(f.window.fileIO(), &FileIO::recentFilesChanged, [&listChanges] { ++listChanges; });

    share.stall();
    ASSERT_TRUE(QFile::remove(share.source(QStringLiteral("deleted gel.scn"))));
    QPointer<StartupGuideDialog> page;
    EXPECT_LT(heldFor([&] {
                  f.window.on_actionQuickStart_triggered();
                  page = f.window.startPage();
              }),
              kAnswersWithin);
    ASSERT_TRUE(page);
    const QStringList links = {"result1Label", "result2Label", "result3Label", "result4Label"};
    QStringList shown;
    for (const QString& name : links) {
        auto* label = page->findChild<LinkedTextLabel*>(name);
        ASSERT_NE(label, nullptr) << qPrintable(name);
        shown.append(label->isEnabled() ? label->toolTip() : QString());
    }
    EXPECT_EQ(shown, (QStringList{onShare, goneFromShare, local, QString()}));
    page->close();

    QMenu* recent = f.window.findChild<QMenu*>(QStringLiteral("menuRecent_Files"));
    ASSERT_NE(recent, nullptr);
    EXPECT_LT(heldFor([&] { recent->popup(f.window.mapToGlobal(QPoint(20, 20))); }), kAnswersWithin);
    EXPECT_TRUE(recent->isVisible());
    EXPECT_EQ(shownEntries(recent), (QStringList{onShare, goneFromShare, local}));
    recent->close();

    // File › Open after a file was opened from the share: its dialog starts
    // in a folder that answers (nothing is chosen).
    EXPECT_LT(heldFor([&] { f.window.fileIO()->showOpenDialog(FileKindScan); }), kAnswersWithin);
    ASSERT_EQ(f.dialogs.fileProposals().size(), 1);
    EXPECT_FALSE(f.dialogs.fileProposals().first().startsWith(share.path()))
        << qPrintable(f.dialogs.fileProposals().first());

    // Save As of the document from the share: its dialog starts in a folder
    // that answers, and the copy saved elsewhere is written.
    const QString copy = f.dir.filePath(QStringLiteral("copy.scn"));
    f.dialogs.choose(copy);
    EXPECT_LT(heldFor([&] { f.window.fileIO()->saveAs(); }), kAnswersWithin);
    ASSERT_EQ(f.dialogs.fileProposals().size(), 2);
    EXPECT_FALSE(f.dialogs.fileProposals().last().startsWith(share.path()))
        << qPrintable(f.dialogs.fileProposals().last());
    EXPECT_TRUE(QFileInfo(copy).isFile());
    EXPECT_TRUE(f.dialogs.messages().isEmpty()) << qPrintable(f.dialogs.lastText());

    EXPECT_FALSE(share.wasReleasedByWatchdog());
    // Once the share answers, its late answers are told, and the file
    // deleted meanwhile leaves the lists.
    listChanges = 0;
    share.resume();
    EXPECT_TRUE(waitFor([&] { return listChanges > 0; }));
    EXPECT_EQ(f.window.fileIO()->recentFileList(), (QStringList{copy, onShare, local}));
}
