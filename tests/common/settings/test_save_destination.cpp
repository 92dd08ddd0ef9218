// Where a save writes: links are followed as the kernel follows them for a
// plain write, so a link another user put in a shared folder never sends a
// save to a file of the user's choosing, and nothing is written for it.
#include "settings/FKSettings.h"
#include "settings/SaveFileChecks.h"
#include "settings/Settings.h"

#include "SharedFolder.h"
#include "TemporaryHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

QByteArray bytesOf(const QString& file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

TEST(SaveDestination, ALinkIsFollowedExactlyWhereTheKernelWouldFollowIt)
{
    constexpr uid_t saver = 1000;
    constexpr uid_t owner = 0;
    constexpr uid_t other = 1001;
    struct Case
    {
        const char* what;
        uid_t linkOwner;
        mode_t folderMode;
        bool followed;
    };
    const Case cases[] = {
        {"another user's link in a sticky world-writable folder", other, 01777, false},
        {"the saving user's own link there", saver, 01777, true},
        {"the folder owner's link there", owner, 01777, true},
        {"another user's link in a folder that is not sticky", other, 0777, true},
        {"another user's link in a sticky folder others cannot write", other, 01775, true},
        {"another user's link in a private folder", other, 0755, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mayFollowLink(c.linkOwner, owner, c.folderMode, saver), c.followed) << c.what;
}

// Every link of a chain is judged where it lies; a refused save creates,
// truncates and renames nothing anywhere.
TEST(SaveDestination, AChainThroughAnotherUsersLinkInASharedFolderIsRefusedWithNothingWritten)
{
    if (!SharedFolder::canActAsOtherUsers())
        GTEST_SKIP() << "giving links to other users takes the superuser";
    SharedFolder scene;
    const QByteArray thesis("the only copy\n");
    scene.putFile(scene.home("thesis.txt"), thesis);
    scene.makeFolder(scene.base() + "/open", ::geteuid(), 0777);

    const QString planted = scene.shared("planted.txt");
    SharedFolder::putLink(planted, scene.home("thesis.txt"), SharedFolder::kOtherUser);
    SharedFolder::putLink(scene.shared("new.txt"), scene.home("chosen.txt"), SharedFolder::kOtherUser);
    SharedFolder::putLink(scene.shared("mine.txt"), scene.home("thesis.txt"), ::geteuid());
    SharedFolder::putLink(scene.shared("owners.txt"), scene.home("thesis.txt"), SharedFolder::kFolderOwner);
    SharedFolder::putLink(scene.home("via.txt"), planted, ::geteuid());
    SharedFolder::putLink(scene.base() + "/open/other.txt", scene.home("thesis.txt"), SharedFolder::kOtherUser);

    struct Case
    {
        QString saved;
        QString refusedAt;  // the link the save stops at; empty when it is followed
        QString written;
    };
    const Case cases[] = {
        {planted, planted, {}},
        {scene.shared("new.txt"), scene.shared("new.txt"), {}},
        {scene.home("via.txt"), planted, {}},
        {scene.shared("mine.txt"), {}, scene.home("thesis.txt")},
        {scene.shared("owners.txt"), {}, scene.home("thesis.txt")},
        {scene.base() + "/open/other.txt", {}, scene.home("thesis.txt")},
        {scene.shared("plain.txt"), {}, scene.shared("plain.txt")},
    };
    const QStringList sharedBefore = entriesOf(scene.shared());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved.toStdString());
        QString refusal;
        const QString destination = saveDestination(c.saved, &refusal);
        EXPECT_EQ(destination, c.written);
        EXPECT_EQ(refusal, c.refusedAt.isEmpty() ? QString() : SharedFolder::refusal(c.refusedAt));
        if (c.refusedAt.isEmpty())
            continue;
        GuardedSaveFile file(c.saved);
        EXPECT_FALSE(file.open(QIODevice::WriteOnly));
        EXPECT_FALSE(file.isOpen());
        EXPECT_EQ(file.errorString(), SharedFolder::refusal(c.refusedAt));
        EXPECT_EQ(saveFileFailure(file), SharedFolder::refusal(c.refusedAt));
        EXPECT_EQ(bytesOf(scene.home("thesis.txt")), thesis);
        EXPECT_EQ(entriesOf(scene.home()), QStringList({"thesis.txt", "via.txt"}));
        EXPECT_EQ(entriesOf(scene.shared()), sharedBefore);
    }

    // The user's own link is written through and stays a link.
    GuardedSaveFile own(scene.shared("mine.txt"));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    ASSERT_TRUE(writeToSaveFile(own, "rewritten\n"));
    ASSERT_TRUE(commitSaveFile(own));
    EXPECT_EQ(bytesOf(scene.home("thesis.txt")), QByteArray("rewritten\n"));
    EXPECT_TRUE(QFileInfo(scene.shared("mine.txt")).isSymLink());
}

// A new name in a shared folder can be taken by another user's link while the
// file is written: the commit looks again and replaces nothing.
TEST(SaveDestination, ALinkPutAtTheNameDuringTheSaveStopsTheCommit)
{
    if (!SharedFolder::canActAsOtherUsers())
        GTEST_SKIP() << "giving links to other users takes the superuser";
    SharedFolder scene;
    const QByteArray thesis("the only copy\n");
    scene.putFile(scene.home("thesis.txt"), thesis);
    const QString saved = scene.shared("table.csv");

    GuardedSaveFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(writeToSaveFile(file, "1,2,3\n"));
    SharedFolder::putLink(saved, scene.home("thesis.txt"), SharedFolder::kOtherUser);
    EXPECT_FALSE(commitSaveFile(file));
    EXPECT_EQ(saveFileFailure(file), SharedFolder::refusal(saved));

    EXPECT_EQ(bytesOf(scene.home("thesis.txt")), thesis);
    EXPECT_EQ(entriesOf(scene.home()), QStringList("thesis.txt"));
    EXPECT_EQ(entriesOf(scene.shared()), QStringList("table.csv"));
    EXPECT_TRUE(QFileInfo(saved).isSymLink());
}

// The settings files are written by the toolkit, which follows links by
// itself: the machine-wide file in a shared data folder is refused the same way.
TEST(SaveDestination, ASettingsFileThatIsAnotherUsersLinkInASharedFolderIsNotWritten)
{
    if (!SharedFolder::canActAsOtherUsers())
        GTEST_SKIP() << "giving links to other users takes the superuser";
    TemporaryHome home;
    SharedFolder scene;
    const QByteArray thesis("the only copy\n");
    scene.putFile(scene.home("thesis.txt"), thesis);
    const QString data = scene.base() + "/data";
    scene.makeFolder(data + "/Varnel", SharedFolder::kFolderOwner, 01777);
    const QString machineIni = data + "/Varnel/Lumisto.ini";
    SharedFolder::putLink(machineIni, scene.home("thesis.txt"), SharedFolder::kOtherUser);
    qputenv("LUMISTO_DATA_DIR", QFile::encodeName(data));
    QStringList reported;
    Settings::setWriteFailureReporter([&](const QString& message) { reported.append(message); });

    FKSettings().setDefaultImager(2);
    Settings::setWriteFailureReporter(nullptr);

    ASSERT_EQ(reported.size(), 1);
    EXPECT_TRUE(reported[0].contains(machineIni)) << reported[0].toStdString();
    EXPECT_EQ(bytesOf(scene.home("thesis.txt")), thesis);
    EXPECT_EQ(entriesOf(scene.home()), QStringList("thesis.txt"));
    EXPECT_TRUE(QFileInfo(machineIni).isSymLink());
}
