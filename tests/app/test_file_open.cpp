// File › Open and every other way a file opens: a scan that is open already
// comes forward with a warning that it is, and is not read again; each open
// keeps its file's folder, with its medium, as the folder Open starts in, in
// this run and after a restart, while that folder is there.
#include "ShownMainWindow.h"

#include "FileIO.h"
#include "FileManager.h"
#include "app/DocumentWindow.h"
#include "document/ScanDataItem.h"
#include "settings/DataFolders.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <functional>
#include <memory>

TEST(FileOpen, AScanOpenAlreadyComesForwardWithItsWarning)
{
    ShownMainWindow f;
    const QString gel = writeGelScan(f.dir.path(), QStringLiteral("gel"));
    const QString blot = writeGelScan(f.dir.path(), QStringLiteral("blot"));
    ASSERT_TRUE(QFile::link(gel, f.dir.filePath(QStringLiteral("link to gel.scn"))));
    FileIO* files = f.window.fileIO();
    ASSERT_TRUE(files->openFile(gel));
    ScanDataItem* open = f.window.fileManager()->findDocument(gel);
    const QStringList recent = files->recentFileList();
    const struct
    {
        const char* what;
        QString path;
        bool quiet;
    } cases[] = {
        {"its own name", gel, false},
        {"another name of it", f.dir.path() + QStringLiteral("/./gel.scn"), false},
        {"a link to it", f.dir.filePath(QStringLiteral("link to gel.scn")), false},
        // The lane-detection harness brings its images forward without a word.
        {"quietly", gel, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(files->openFile(blot));
        ASSERT_EQ(f.window.documentOf(f.window.activeDocumentWindow())->filePath(), blot);
        f.dialogs.clear();
        EXPECT_TRUE(files->openFile(c.path, c.quiet));
        EXPECT_EQ(f.window.activeDocumentWindow(), f.window.findDocumentWindow(open));
        if (c.quiet) {
            EXPECT_TRUE(f.dialogs.messages().isEmpty()) << qPrintable(f.dialogs.lastText());
        } else {
            ASSERT_EQ(f.dialogs.messages().size(), 1) << qPrintable(f.dialogs.lastText());
            EXPECT_EQ(f.dialogs.messages().first().kind, DialogHandler::MessageKind::Warning);
            EXPECT_EQ(f.dialogs.messages().first().title, QStringLiteral("Warning"));
            EXPECT_EQ(f.dialogs.lastText(), QStringLiteral("File already open.\n\n%1").arg(c.path));
        }
        EXPECT_EQ(f.window.documentWindows().size(), 2);
    }
    EXPECT_EQ(files->recentFileList().first(), blot);
    EXPECT_EQ(files->recentFileList().size(), recent.size() + 1);
}

// The folder of each file opened is kept in the user's settings, with its
// medium: Open starts there after a restart. A folder that is gone (or whose
// share left) is not where Open starts, nor the folder above it.
TEST(FileOpen, OpenStartsInTheFolderOfTheLastFileOpenedAfterARestart)
{
    TemporaryHome home;
    ScriptedDialogs dialogs;
    FKSettings().initDefaults();
    const QString gels = home.path("lab/gels");
    ASSERT_TRUE(QDir().mkpath(gels));
    const QString scan = writeGelScan(gels, QStringLiteral("gel"));
    {
        MainWindow window;
        ASSERT_TRUE(window.fileIO()->openFile(scan));
        dialogs.answer(QMessageBox::No);
        window.mdiArea()->closeAllSubWindows();
    }
    // As the next start reads it, from the file.
    const QSettings stored(home.userIni(), QSettings::IniFormat);
    EXPECT_EQ(stored.value(QStringLiteral("Main/DiskLastOpenDir")).toString(), gels);
    EXPECT_EQ(stored.value(QStringLiteral("Main/DiskLastOpenDirMedium")).toStringList().value(0), gels);

    const struct
    {
        const char* what;
        std::function<void()> before;
        QString startsIn;
    } restarts[] = {
        {"the folder there", [] {}, gels},
        // The documents folder, or the home where there is none yet; never
        // the folder above the one gone.
        {"the folder gone", [&] { QDir(gels).removeRecursively(); },
         QFileInfo(personalDir()).isDir() ? personalDir() : QDir::homePath()},
    };
    for (const auto& r : restarts) {
        SCOPED_TRACE(r.what);
        r.before();
        MainWindow window;
        const int shown = dialogs.fileProposals().size();
        window.fileIO()->showOpenDialog(FileKindScan | FileKindProtocol);
        ASSERT_EQ(dialogs.fileProposals().size(), shown + 1);
        EXPECT_EQ(dialogs.fileProposals().last(), r.startsIn);
    }
}
