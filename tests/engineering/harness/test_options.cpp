// The harness's root folder: the database check, which never creates a file
// nor closes the controller's connection, and the stored choice.
#include "HarnessDatabase.h"
#include "ScriptedDialogs.h"
#include "TemporaryHome.h"

#include "harness/ImageDatabase.h"
#include "harness/LDTController.h"
#include "harness/LDTOptionsDlg.h"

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

TEST(LDTOptionsDlg, ChosenFolderIsKeptForTheNextTester)
{
    TemporaryHome home;
    QTemporaryDir dir;
    {
        LDTOptionsDlg fresh;
        EXPECT_TRUE(fresh.findChild<QLineEdit*>(QStringLiteral("rootPathLineEdit"))->text().isEmpty());
        EXPECT_TRUE(fresh.findChild<QLabel*>(QStringLiteral("noDbErrorLabel"))->text().isEmpty());
    }
    browse(dir.path());
    EXPECT_EQ(FKSettings().ldtImageRootPath(), dir.path());
    LDTOptionsDlg again;
    EXPECT_EQ(again.findChild<QLineEdit*>(QStringLiteral("rootPathLineEdit"))->text(), dir.path());
    EXPECT_EQ(again.rootPath(), dir.path());

    // Cancelling the folder chooser changes nothing.
    ScriptedDialogs dialogs;
    dialogs.choose(QStringList());
    again.findChild<QToolButton*>(QStringLiteral("browseRootToolButton"))->click();
    EXPECT_EQ(again.rootPath(), dir.path());
}

} // namespace
