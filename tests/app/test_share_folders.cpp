// Shares that answer slowly or stop answering, and the folders the program
// starts its dialogs in:
// - the folder the program was started in may lie on a share; once the
//   command line's paths are absolute the program leaves it for the user's
//   home, so that no look of the toolkit at "." (its file dialogs look at the
//   current folder and each above it; its print dialog proposes a file there)
//   waits for the share when it stalls;
// - a folder remembered while its share answered slowly still gets its
//   medium, once the look at it ends, so that after the share left no export
//   starts in its empty mount point.
#include "FileIO.h"
#include "FileManager.h"
#include "ShownMainWindow.h"
#include "ScopedVariable.h"
#include "StalledShare.h"
#include "StartedIn.h"
#include "ToolkitFileDialogs.h"

#include "app/DocumentWindow.h"
#include "app/Startup.h"
#include "output/ToolkitPrintDialog.h"
#include "settings/RememberedFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSettings>
#include <QToolButton>

#include <chrono>
#include <functional>


namespace {

// The program's dialogs as the fixture scripts them, but for the share, which
// stops answering for a while as the user's choice of a file comes back.
class StallAfterChoice final : public InFrontOfScript
{
public:
    StallAfterChoice(StalledShare& share, std::chrono::seconds stall) : mShare(share), mStall(stall) {}

    QStringList files(FileKind kind, QWidget* parent, const QString& caption, const QString& directory,
                      const QString& filter, QString* selectedFilter) override
    {
        const QStringList chosen = InFrontOfScript::files(kind, parent, caption, directory, filter, selectedFilter);
        mShare.stall(mStall);
        return chosen;
    }

private:
    StalledShare& mShare;
    std::chrono::seconds mStall;
};

} // namespace

TEST(ShareFolders, AProgramStartedInAShareThatStallsOpensItsDialogsAtOnce)
{
    StalledShare share;
    if (!share.isMounted())
        GTEST_SKIP() << qPrintable(share.whyNotMounted());
    ShownMainWindow f;
    ASSERT_TRUE(f.window.fileIO()->openFile(writeGelScan(f.dir.path(), QStringLiteral("local gel"))));
    const QString startFolder = share.path(QStringLiteral("labshare/sub"));
    ASSERT_TRUE(QDir().mkpath(startFolder));
    // The share mounted in the user's home, and the program started in a
    // folder of it, as from a terminal there.
    const QString home = QFileInfo(share.path()).absolutePath();
    const ScopedVariable homeAt("HOME", QFile::encodeName(home));
    const StartedIn started(startFolder);
    ASSERT_TRUE(started.entered());
    // The start's own handling of its command line, as the program starts.
    QStringList refused;
    EXPECT_EQ(takeCommandLine({QStringLiteral("gel.scn")}, &refused), startFolder + QStringLiteral("/gel.scn"));
    EXPECT_TRUE(refused.isEmpty());
    EXPECT_EQ(QDir::currentPath(), home);
    ToolkitFileDialogs dialogs(share);

    share.stall(kStall);
    QString printFileProposed;
    struct Case
    {
        const char* what;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"File › Open", [&] { f.window.fileIO()->showOpenDialog(FileKindScan); }},
        {"Save As", [&] { f.window.fileIO()->saveAs(); }},
        {"Export for Analysis",
         [&] {
             FKSettings().setShowExportAnalysisWarning(false);
             f.window.fileIO()->exportForAnalysis();
         }},
        {"print dialog's file button",
         [&] {
             f.dialogs.work([&](QDialog& print) {
                 EXPECT_NE(qobject_cast<ToolkitPrintDialog*>(&print), nullptr);
                 if (auto* field = print.findChild<QLineEdit*>(QStringLiteral("filename")))
                     printFileProposed = field->text();
                 if (auto* button = print.findChild<QToolButton*>(QStringLiteral("fileBrowser")))
                     button->click();
                 return int(QDialog::Rejected);
             });
             f.window.activeDocumentWindow()->printImage(false, true);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = dialogs.shown().size();
        EXPECT_TRUE(answersWhileStalled(share, c.act));
        ASSERT_EQ(dialogs.shown().size(), before + 1);
        const QString shown = dialogs.shown().last().folder;
        EXPECT_FALSE(shown.startsWith(share.path())) << qPrintable(shown);
    }
    EXPECT_FALSE(printFileProposed.startsWith(share.path())) << qPrintable(printFileProposed);

    EXPECT_FALSE(share.wasReleasedByWatchdog());
    share.resume();
    EXPECT_TRUE(f.dialogs.messages().isEmpty()) << qPrintable(f.dialogs.lastText());
}

TEST(ShareFolders, AFolderRememberedWhileItsShareAnsweredSlowlyIsNotProposedOnceTheShareLeft)
{
    StalledShare share;
    if (!share.isMounted())
        GTEST_SKIP() << qPrintable(share.whyNotMounted());
    ShownMainWindow f;
    ASSERT_TRUE(f.window.fileIO()->openFile(writeGelScan(f.dir.path(), QStringLiteral("local gel"))));
    FKSettings().setShowExportAnalysisWarning(false);

    // The share answers nothing for three seconds, far past the window's
    // bound for a look, from the moment the user chose a file on it for an
    // export, which remembers its folder then; the export itself waits for
    // the share, as a save may.
    f.dialogs.choose(share.path(QStringLiteral("slow gel.tif")));
    {
        const StallAfterChoice slow(share, std::chrono::seconds(3));
        f.window.fileIO()->exportForAnalysis();
    }
    ASSERT_TRUE(share.wasReleasedByWatchdog());
    ASSERT_TRUE(QFileInfo::exists(share.source(QStringLiteral("slow gel.tif"))));
    ASSERT_EQ(FKSettings().diskLastSaveDir(), share.path());
    // The medium is kept once the look at the folder has ended, in the
    // user's settings file at once: a program that ends before its next
    // settings write keeps it too.
    EXPECT_TRUE(waitFor([] { return diskLastSaveFolder().medium.isKnown(); }));
    EXPECT_EQ(QSettings(f.home.userIni(), QSettings::IniFormat).value(QStringLiteral("Main/DiskLastSaveDirMedium")).toStringList().value(0),
              share.path());

    ASSERT_TRUE(share.unmount());
    const std::function<void()> exports[] = {
        [&] { f.window.fileIO()->exportForAnalysis(); },
        [&] { f.window.fileIO()->exportForPulseNet(); },
    };
    for (const auto& exportChannels : exports) {
        // Return in the dialog: whatever it proposed is written.
        f.dialogs.acceptProposal();
        exportChannels();
        const QString proposed = f.dialogs.fileProposals().last();
        EXPECT_NE(QDir::cleanPath(proposed), share.path());
        EXPECT_FALSE(proposed.startsWith(share.path() + QLatin1Char('/'))) << qPrintable(proposed);
    }
    EXPECT_TRUE(QDir(share.path()).isEmpty()) << qPrintable(QDir(share.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).join(", "));
    EXPECT_TRUE(f.dialogs.messages().isEmpty()) << qPrintable(f.dialogs.lastText());
}
