// What the tools share: the appending number export and the names of result
// documents among the unsaved ones.
#include "EngineeringFixture.h"

#include "tools/ToolSupport.h"

#include "settings/FKSettings.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

// Checks two helpers shared by the tools. The export is run with scripted file choices for
// success, cancelling and failure, in that order, so the message list must stay empty until the
// last. The naming helper is tried against open documents, both unsaved and saved.
TEST(ToolSupport, TextExportAppendsRemembersTheFolderAndReportsFailure)
{
    TemporaryHome home;
    ScriptedDialogs dialogs;
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("numbers.txt"));
    {
        // The inner scope closes the file, so its content is on disk before the export appends to
        // it.
        QFile existing(path);
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("old\n");
    }
    dialogs.choose(path);
    EXPECT_TRUE(ToolSupport::appendTextExport(nullptr, {QStringLiteral("1\t2"), QStringLiteral("3\t4")}));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("old\n1\t2\n3\t4\n"));
    // Compared as QDir, so that spelling differences such as a trailing slash do not matter.
    EXPECT_EQ(QDir(FKSettings().diskLastSaveDir()), QDir(dir.path()));
    EXPECT_TRUE(dialogs.messages().isEmpty());

    // Cancelled: nothing said, nothing written.
    dialogs.choose(QStringList());
    EXPECT_FALSE(ToolSupport::appendTextExport(nullptr, {QStringLiteral("5")}));
    EXPECT_TRUE(dialogs.messages().isEmpty());

    // A folder cannot be opened as a file, and the box says why.
    dialogs.choose(dir.path());
    EXPECT_FALSE(ToolSupport::appendTextExport(nullptr, {QStringLiteral("5")}));
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages().first().title, QStringLiteral("Error"));
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("Unable to write file.\n") + QString::fromLocal8Bit(strerror(EISDIR)));
}

TEST(ToolSupport, ResultNamesAreUniqueAmongUnsavedDocumentsOnly)
{
    EngineeringWindow shown;
    shown.openFlat(QStringLiteral("r"), 8, 8, 1);
    ScanDataItem* saved = shown.openFlat(QStringLiteral("s"), 8, 8, 1);
    // From here "s" counts as saved and no longer blocks its name, while "r" does.
    saved->setIsNew(false);
    EXPECT_EQ(ToolSupport::uniqueNewDocumentName(&shown.window, QStringLiteral("r")), QStringLiteral("r [1]"));
    shown.openFlat(QStringLiteral("r [1]"), 8, 8, 1);
    // The number rises until a name is free: "r" and "r [1]" are taken, so 2 follows.
    EXPECT_EQ(ToolSupport::uniqueNewDocumentName(&shown.window, QStringLiteral("r")), QStringLiteral("r [2]"));
    EXPECT_EQ(ToolSupport::uniqueNewDocumentName(&shown.window, QStringLiteral("s")), QStringLiteral("s"));
}
