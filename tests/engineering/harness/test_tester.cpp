// The Tester from the Prototype menu: its windows, one of each kind, the
// options guard, and its closing, which drops every document unsaved.
#include "HarnessDatabase.h"
#include "ScanFiles.h"
#include "ShownMainWindow.h"
#include "StartedIn.h"

#include "harness/LDTController.h"
#include "harness/LaneDetectionTestDlg.h"
#include "harness/ManageImagesDlg.h"
#include "harness/ManageTestsDlg.h"

#include "FileIO.h"
#include "app/DocumentWindow.h"
#include "app/Startup.h"
#include "controllers/LaneAndBandController.h"
#include "document/ScanDataItem.h"
#include "settings/FKSettings.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QFile>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>

namespace {

QByteArray digest(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1);
}

LaneDetectionTestDlg* openTester(ShownMainWindow& shown)
{
    shown.window.findChild<QAction*>(QStringLiteral("actionLane_Band_Tester"))->trigger();
    return shown.window.laneDetectTestWindow();
}

void click(QWidget* dialog, const char* name)
{
    dialog->findChild<QAbstractButton*>(QString::fromLatin1(name))->click();
    QApplication::processEvents();
}

// Options with the root folder typed and OK: the Tester's root from now on.
void chooseRoot(ShownMainWindow& shown, LaneDetectionTestDlg* tester, const QString& root)
{
    shown.dialogs.work([root](QDialog& dialog) {
        dialog.findChild<QLineEdit*>(QStringLiteral("rootPathLineEdit"))->setText(root);
        dialog.accept();
        return int(QDialog::Accepted);
    });
    click(tester, "optionsPushButton");
}

// Scan walks its folder off the window's thread: waits until it listed what
// it found.
void scan(ManageImagesDlg* images)
{
    QSignalSpy finished(images, &ManageImagesDlg::scanFinished);
    click(images, "scanDirsPushButton");
    ASSERT_TRUE(finished.count() > 0 || finished.wait(60000));
}

TEST(Tester, AcceptingItClearsTheMainWindowsMember)
{
    ShownMainWindow shown;
    QPointer<LaneDetectionTestDlg> tester = openTester(shown);
    ASSERT_NE(tester, nullptr);
    EXPECT_TRUE(tester->isVisible());
    EXPECT_EQ(tester->windowTitle(), QStringLiteral("Tester"));
    tester->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(shown.window.laneDetectTestWindow(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(tester.isNull());
    // A new one can be opened.
    EXPECT_NE(openTester(shown), nullptr);
}

TEST(Tester, ClosingDropsEveryDocumentUnsaved)
{
    ShownMainWindow shown;
    LumistoTest::SyntheticGelOptions options;
    options.laneCount = 6;
    const QString path = writeGelScan(shown.dir.path(), "gel", options, 160.0f, 120.0f);
    const QByteArray before = digest(path);
    ASSERT_TRUE(shown.window.fileIO()->openFile(path));
    shown.window.activeDocumentWindow()->document()->laneAndBandController()->createLanesManually(4, 0.1f);
    ASSERT_TRUE(shown.window.activeDocumentWindow()->isDocumentModified());

    LaneDetectionTestDlg* tester = openTester(shown);
    tester->reject();
    EXPECT_TRUE(shown.window.documentWindows().isEmpty());
    EXPECT_TRUE(shown.dialogs.messages().isEmpty());
    EXPECT_EQ(digest(path), before);
}

TEST(Tester, OneWindowOfEachKindAndOptionsOnlyWhenTheyAreClosed)
{
    ShownMainWindow shown;
    HarnessDatabase::create(shown.dir.path());
    LaneDetectionTestDlg* tester = openTester(shown);

    click(tester, "imageMgrToolButton");
    QPointer<ManageImagesDlg> first = tester->imageManager();
    click(tester, "imageMgrToolButton");
    EXPECT_TRUE(first.isNull());
    ASSERT_NE(tester->imageManager(), nullptr);
    EXPECT_EQ(tester->findChildren<ManageImagesDlg*>().size(), 1);
    tester->imageManager()->close();

    click(tester, "testMgrToolButton");
    click(tester, "optionsPushButton");
    ASSERT_EQ(shown.dialogs.messages().size(), 1);
    EXPECT_EQ(shown.dialogs.messages().first().title, QStringLiteral("Close Test Dialogs"));
    EXPECT_EQ(shown.dialogs.dialogRunCount(), 0);

    // Closed windows do not block, and go when a new root is accepted.
    tester->testManager()->close();
    chooseRoot(shown, tester, shown.dir.path());
    EXPECT_EQ(shown.dialogs.dialogRunCount(), 1);
    EXPECT_EQ(tester->testManager(), nullptr);
    EXPECT_EQ(tester->imageManager(), nullptr);
    ASSERT_NE(tester->controller(), nullptr);
    EXPECT_TRUE(tester->controller()->database()->isOpen());
}

TEST(Tester, ImageManagerScansUpdatesAndDeletes)
{
    ShownMainWindow shown;
    const QDir root(shown.dir.path());
    HarnessDatabase::create(root.path());
    root.mkpath("a");
    root.mkpath("b");
    root.mkpath("folder.scn");
    writeGelScan(root.filePath("a"), "gel");
    writeGelScan(root.filePath("b"), "gel");
    writeGelScan(root.filePath("folder.scn"), "inner");
    const QString top = writeGelScan(root.path(), "top");
    QFile::link(top, root.filePath("link.scn"));

    // Scan walks the root chosen in the options, though no setting keeps it,
    // not the folder the program was started in.
    LaneDetectionTestDlg* tester = openTester(shown);
    chooseRoot(shown, tester, root.path());
    click(tester, "imageMgrToolButton");
    ManageImagesDlg* images = tester->imageManager();
    ASSERT_NO_FATAL_FAILURE(scan(images));

    // One file per name, no links; none ready for testing yet.
    EXPECT_EQ(HarnessDatabase::query(root.path(), "SELECT path, numLanes, frameTopMax, frameBottomMin, qualityTypeId "
                                                  "FROM Image ORDER BY path"),
              QStringLiteral("a/gel.scn|-1|15.0|135.0|1\nfolder.scn/inner.scn|-1|15.0|135.0|1\ntop.scn|-1|15.0|135.0|1"));
    QStandardItemModel* model = images->model();
    ASSERT_EQ(model->rowCount(), 3);
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(model->index(row, 0).data().toString(), QStringLiteral("No"));

    // A second scan adds nothing.
    ASSERT_NO_FATAL_FAILURE(scan(images));
    EXPECT_EQ(model->rowCount(), 3);

    // The selected image is the active document; its lane count and the
    // markers' rows are stored by Update.
    const QString selected = model->index(0, 1).data(ManageImagesDlg::kPathRole).toString();
    EXPECT_EQ(shown.window.activeDocumentWindow()->document()->filePath(), selected);
    auto* lanes = images->findChild<QLineEdit*>(QStringLiteral("numLanesLineEdit"));
    auto* hint = images->findChild<QLabel*>(QStringLiteral("hintsLabel"));
    // A lane count not set (-1) and one of a frame with many lanes pass
    // through the field unchanged.
    images->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(images));
    for (const QString count : {QStringLiteral("-1"), QStringLiteral("120")}) {
        if (count != lanes->text())
            lanes->setText(count);
        lanes->setFocus();
        ASSERT_TRUE(lanes->hasFocus());
        QTest::keyClick(lanes, Qt::Key_Tab);
        EXPECT_FALSE(lanes->hasFocus());
        EXPECT_EQ(lanes->text(), count);
    }
    // Typed, 0 to 99 lanes: 100 and a minus cannot be typed, and a field
    // left empty becomes 0, which shows the hint.
    const struct
    {
        const char* typed;
        const char* left; // the field once left
        bool hinted;
    } typedCounts[] = {{"100", "10", false}, {"-3", "3", false}, {"", "0", true}, {"99", "99", false}};
    for (const auto& c : typedCounts) {
        SCOPED_TRACE(c.typed);
        lanes->setText(QStringLiteral("-1"));
        lanes->setFocus();
        QTest::keyClick(lanes, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(lanes, Qt::Key_Delete);
        QTest::keyClicks(lanes, QString::fromLatin1(c.typed));
        QTest::keyClick(lanes, Qt::Key_Tab);
        EXPECT_FALSE(lanes->hasFocus());
        EXPECT_EQ(lanes->text(), QString::fromLatin1(c.left));
        EXPECT_EQ(!hint->text().isEmpty(), c.hinted);
    }
    lanes->setText(QStringLiteral("-1"));
    click(images, "updatePushButton");
    EXPECT_EQ(HarnessDatabase::query(root.path(), "SELECT count(*) FROM Image WHERE numLanes = -1"),
              QStringLiteral("3"));
    lanes->setText(QStringLiteral("0"));
    EXPECT_FALSE(hint->text().isEmpty());
    lanes->setText(QStringLiteral("5"));
    EXPECT_TRUE(hint->text().isEmpty());
    images->findChild<QComboBox*>(QStringLiteral("qualityComboBox"))->setCurrentIndex(3);
    click(images, "updatePushButton");
    EXPECT_EQ(HarnessDatabase::query(root.path(), "SELECT numLanes, qualityTypeId, frameTopMin FROM Image WHERE numLanes = 5"),
              QStringLiteral("5|4|30.0"));
    EXPECT_EQ(model->index(2, 0).data().toString(), QStringLiteral("Yes"));

    // Delete asks first and takes the image away.
    shown.dialogs.answer(QMessageBox::Ok);
    click(images, "deleteImagePushButton");
    EXPECT_EQ(model->rowCount(), 2);
    EXPECT_EQ(HarnessDatabase::query(root.path(), "SELECT count(*) FROM Image"), QStringLiteral("2"));
}

} // namespace

// Without a root folder of its own the harness works in the folder the
// program was started in (its database there, Scan below it), not in the
// home folder the program moves to.
TEST(Tester, WithoutARootTheHarnessWorksInTheFolderTheProgramWasStartedIn)
{
    ShownMainWindow shown;
    const QDir started(shown.dir.filePath("started"));
    ASSERT_TRUE(started.mkpath("."));
    HarnessDatabase::create(started.path());
    writeGelScan(started.path(), "there");
    writeGelScan(QDir::homePath(), "at home");
    const StartedIn in(started.path());
    ASSERT_TRUE(in.entered());
    QStringList refused;
    takeCommandLine({}, &refused);
    ASSERT_EQ(QDir::currentPath(), QDir::homePath());

    LaneDetectionTestDlg* tester = openTester(shown);
    ASSERT_TRUE(tester->controller()->database()->isOpen());
    EXPECT_EQ(tester->controller()->database()->folder(), started.path());
    click(tester, "imageMgrToolButton");
    ASSERT_NO_FATAL_FAILURE(scan(tester->imageManager()));
    EXPECT_EQ(HarnessDatabase::query(started.path(), "SELECT path FROM Image ORDER BY path"), QStringLiteral("there.scn"));
}
