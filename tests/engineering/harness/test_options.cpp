// The harness's root folder: the database check, which never creates a file
// nor closes the controller's connection, and a choice no setting keeps.
#include "HarnessDatabase.h"
#include "ScriptedDialogs.h"
#include "TemporaryHome.h"

#include "harness/ImageDatabase.h"
#include "harness/LDTController.h"
#include "harness/LDTOptionsDlg.h"

#include "settings/DataFolders.h"
#include "settings/FKSettings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

const QString kNoDatabase = QStringLiteral("No database or incorrect database in directory");

QString browse(const QString& folder)
{
    ScriptedDialogs dialogs;
    dialogs.choose(folder);
    LDTOptionsDlg options;
    options.findChild<QToolButton*>(QStringLiteral("browseRootToolButton"))->click();
    return options.findChild<QLabel*>(QStringLiteral("noDbErrorLabel"))->text();
}

TEST(LDTOptionsDlg, BrowseChecksTheFolderDatabase)
{
    TemporaryHome home;
    const struct
    {
        const char* table;
        const char* renamed;
        QString label;
        const char* sql = "";
    } cases[] = {
        {"", "", QString()},
        {"TestRun", "testrun", kNoDatabase},   // names are compared with their letter case
        {"TestTagJoin", "Other", kNoDatabase},
        // Every table there, but a trigger could make a statement run for ever.
        {"", "", kNoDatabase, "CREATE TRIGGER stall AFTER INSERT ON TestRun BEGIN SELECT 1; END;"},
        // Or a column computed on every read.
        {"Image", "ImageRows", kNoDatabase,
         "CREATE TABLE Image (id INTEGER PRIMARY KEY, imagerTypeId, stainTypeId, qualityTypeId, path GENERATED ALWAYS "
         "AS ('gel' || id || '.scn') STORED, dateUpdated, numLanes, frameTopMax, frameTopMin, frameBottomMax, "
         "frameBottomMin);"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        QTemporaryDir dir;
        HarnessDatabase::create(dir.path(), QString::fromLatin1(c.sql), QString::fromLatin1(c.table),
                                QString::fromLatin1(c.renamed));
        EXPECT_EQ(browse(dir.path()), c.label);
    }

    QTemporaryDir empty;
    EXPECT_EQ(browse(empty.path()), kNoDatabase);
    EXPECT_FALSE(QFile::exists(HarnessDatabase::path(empty.path())));
}

TEST(LDTOptionsDlg, CheckLeavesTheControllersDatabaseOpen)
{
    TemporaryHome home;
    QTemporaryDir dir;
    HarnessDatabase::create(dir.path(), "INSERT INTO Test VALUES (1, -1, -1, -1, 'all');");
    LDTController controller(nullptr, dir.path());
    EXPECT_EQ(browse(dir.path()), QString());
    ASSERT_TRUE(controller.database()->isOpen());
    EXPECT_EQ(controller.database()->tests().size(), 1);
}

// The root folder has no stored setting: a folder chosen with Browse (or
// typed) is the root of this Tester only, and the next options dialog starts
// empty again, its chooser in the folder the program was started in.
TEST(LDTOptionsDlg, ChosenFolderIsNotKeptForTheNextTester)
{
    TemporaryHome home;
    QTemporaryDir dir;
    {
        LDTOptionsDlg fresh;
        EXPECT_TRUE(fresh.findChild<QLineEdit*>(QStringLiteral("rootPathLineEdit"))->text().isEmpty());
        EXPECT_TRUE(fresh.findChild<QLabel*>(QStringLiteral("noDbErrorLabel"))->text().isEmpty());
    }
    ScriptedDialogs dialogs;
    dialogs.choose(dir.path());
    LDTOptionsDlg options;
    options.findChild<QToolButton*>(QStringLiteral("browseRootToolButton"))->click();
    EXPECT_EQ(options.rootPath(), dir.path());
    EXPECT_EQ(options.findChild<QLineEdit*>(QStringLiteral("rootPathLineEdit"))->text(), dir.path());
    ASSERT_EQ(dialogs.fileProposals().size(), 1);
    EXPECT_EQ(dialogs.fileProposals().first(), startFolder());
    options.findChild<QLineEdit*>(QStringLiteral("rootPathLineEdit"))->setText(dir.filePath(QStringLiteral("typed")));
    options.accept();
    EXPECT_EQ(options.rootPath(), dir.filePath(QStringLiteral("typed")));

    EXPECT_TRUE(FKSettings().ldtImageRootPath().isEmpty());
    LDTOptionsDlg again;
    EXPECT_TRUE(again.findChild<QLineEdit*>(QStringLiteral("rootPathLineEdit"))->text().isEmpty());
    EXPECT_TRUE(again.rootPath().isEmpty());

    // Cancelling the folder chooser changes nothing.
    dialogs.choose(QStringList());
    again.findChild<QToolButton*>(QStringLiteral("browseRootToolButton"))->click();
    EXPECT_TRUE(again.rootPath().isEmpty());
    EXPECT_EQ(dialogs.fileProposals().size(), 2);
}

} // namespace
