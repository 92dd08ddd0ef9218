// A colleague's save writes into the file it replaces (after a synced backup
// copy of the old content); the owner's save renames a new file over it that
// carries everything of the old one. Whatever happens at any moment of either
// way (a kill, a full medium before or during the write), the old or the new
// content is whole in the file, or the old one is whole in a backup that the
// failure names, and the file keeps its owner, group and mode. A save that
// did not finish is told at the next open of its file, and the backup it left
// is for the file's people alone.
#include "saving/FileLock.h"
#include "saving/GuardedSaveFile.h"
#include "saving/SafeSave.h"
#include "saving/SaveTexts.h"
#include "saving/UnfinishedSaves.h"

#include "HelperTest.h"
#include "LabMembers.h"
#include "SharedFolder.h"
#include "TestMounts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using LabMembers::kAlma;
using LabMembers::kBruno;
using LabMembers::kCleo;
using LabMembers::kLab;

constexpr char kPathVariable[] = "LUMISTO_TEST_IN_PLACE_PATH";
constexpr char kSaverVariable[] = "LUMISTO_TEST_IN_PLACE_SAVER";
constexpr char kStepVariable[] = "LUMISTO_TEST_IN_PLACE_STEP";
constexpr char kFaultVariable[] = "LUMISTO_TEST_IN_PLACE_FAULT";
constexpr char kSizeVariable[] = "LUMISTO_TEST_IN_PLACE_SIZE";
constexpr char kLockVariable[] = "LUMISTO_TEST_IN_PLACE_LOCK";
constexpr char kLookerVariable[] = "LUMISTO_TEST_IN_PLACE_LOOKER";
// How a helper killed at its step ends.
constexpr int kKilled = 9;

QByteArray name(const QString& path)
{
    return QFile::encodeName(path);
}

QByteArray bytesOf(const QString& file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// The old content is longer than the new one, so that a write that was not
// cut to its length shows.
QByteArray oldContent()
{
    return QByteArray(2 << 20, 'o') + "the end of the old content\n";
}

QByteArray newContent(int size)
{
    return QByteArray(size, 'n');
}

// The backup copies a save left beside the file.
QStringList backupsBeside(const QString& path)
{
    const QFileInfo file(path);
    return QDir(file.absolutePath())
        .entryList({file.fileName() + ".lumisto-backup-*"}, QDir::Files | QDir::Hidden);
}

std::atomic<int> sStep{-1};
// A fault plan: calls of kind numbered first to last (0: every one after it)
// fail with error.
std::atomic<int> sFaultKind{-1};
std::atomic<int> sFaultFirst{0};
std::atomic<int> sFaultLast{0};
std::atomic<int> sFaultError{0};
std::atomic<int> sFaultCalls{0};

int plannedFault(SaveCall call)
{
    if (int(call) != sFaultKind.load())
        return 0;
    const int number = ++sFaultCalls;
    const bool failing = number >= sFaultFirst.load() && (sFaultLast.load() == 0 || number <= sFaultLast.load());
    return failing ? sFaultError.load() : 0;
}

// Locks as a file system that keeps none answers them.
int noLocks(int, int)
{
    errno = ENOLCK;
    return -1;
}

void endAtStep(SaveStep step)
{
    if (int(step) == sStep.load())
        ::_exit(kKilled);
}

// A lab's folder on the disk given (or in the scene), and a file of Alma's in
// it with the old content that the lab may write.
QString putLabFile(const QString& folder)
{
    EXPECT_TRUE(LabMembers::makeLabFolder(folder));
    const QString path = folder + "/scan.tif";
    EXPECT_TRUE(LabMembers::putFileOf(path, kAlma, kLab, 0664, QString(), oldContent()));
    return path;
}

struct Saved
{
    HelperRun run;
    QString failure; // empty when it saved
};

Saved saveAs(uid_t saver, const QString& path, const QString& dataHome, int step = -1, const QString& fault = {},
             int size = 1536 * 1024, bool noLocks = false)
{
    Saved saved;
    saved.run = runHelperTest("SaveInPlaceHelper.Saves", {{QLatin1String(kPathVariable), path},
                                                          {QLatin1String(kLockVariable), noLocks ? "1" : QString()},
                                                          {QLatin1String(kSaverVariable), QString::number(saver)},
                                                          {QLatin1String(kStepVariable), QString::number(step)},
                                                          {QLatin1String(kFaultVariable), fault},
                                                          {QLatin1String(kSizeVariable), QString::number(size)},
                                                          {QStringLiteral("XDG_DATA_HOME"), dataHome}});
    const int failed = saved.run.output.indexOf("SAVE-FAILED: ");
    if (failed >= 0) {
        const int from = failed + int(sizeof "SAVE-FAILED: " - 1);
        saved.failure = QString::fromUtf8(saved.run.output.mid(from, saved.run.output.indexOf('\n', from) - from));
    }
    return saved;
}

// A folder of the saver's own, for the backup where the file's folder holds none.
QString dataHomeIn(const QString& base, uid_t user)
{
    const QString home = base + "/home-" + QString::number(user);
    QDir().mkpath(home);
    ::chown(name(home).constData(), user, user);
    return home;
}

QStringList filesBelow(const QString& folder)
{
    QStringList found;
    QDir dir(folder);
    for (const QFileInfo& entry : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (entry.isDir() && !entry.isSymLink())
            found << filesBelow(entry.filePath());
        else
            found << entry.filePath();
    }
    return found;
}

// Owner, group and mode, as ls -ln shows them.
QString ownership(const QString& path)
{
    struct stat st;
    if (::stat(name(path).constData(), &st) != 0)
        return QStringLiteral("(gone)");
    return QStringLiteral("%1:%2 %3").arg(st.st_uid).arg(st.st_gid).arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
}

} // namespace

// The helper half of the tests below: one save as a member, ended at a step
// or met by a planned fault where the test asks for one.
TEST(SaveInPlaceHelper, Saves)
{
    const QString path = qEnvironmentVariable(kPathVariable);
    if (path.isEmpty())
        GTEST_SKIP() << "runs only as the helper of the SaveInPlace tests";
    ASSERT_TRUE(LabMembers::become(uid_t(qEnvironmentVariableIntValue(kSaverVariable))));
    sStep = qEnvironmentVariableIntValue(kStepVariable);
    setSaveStepForTests(&endAtStep);
    const QStringList fault = qEnvironmentVariable(kFaultVariable).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (fault.size() == 4) {
        sFaultKind = fault[0].toInt();
        sFaultFirst = fault[1].toInt();
        sFaultLast = fault[2].toInt();
        sFaultError = fault[3].toInt();
        setSaveFaultForTests(&plannedFault);
    }
    if (qEnvironmentVariableIsSet(kLockVariable))
        setLockFunctionForTests(&noLocks);
    GuardedSaveFile file(path);
    const bool saved = file.open(QIODevice::WriteOnly)
        && writeToSaveFile(file, newContent(qEnvironmentVariableIntValue(kSizeVariable))) && commitSaveFile(file);
    LabMembers::reportSave(saved, saveFileFailure(file));
}

// A save ended at each step of either way: the file holds the old or the new
// content whole, or (only while the new content is half written) a backup
// beside it holds the old content whole; owner, group and mode stay.
TEST(SaveInPlace, AKillAtEachStepLeavesTheOldOrTheNewContentWhole)
{
    if (!SharedFolder::canActAsOtherUsers())
        GTEST_SKIP() << "acting as other users takes the superuser";
    enum class Holds { Old, New, OldInBackup };
    struct Step
    {
        const char* what;
        uid_t saver; // Bruno's save writes into Alma's file, Alma's own renames
        SaveStep step;
        Holds holds;
    };
    const Step steps[] = {
        {"written into: the backup written, not yet synced", kBruno, SaveStep::BackupWritten, Holds::Old},
        {"written into: the backup synced", kBruno, SaveStep::BackupSynced, Holds::Old},
        {"written into: half the new content written", kBruno, SaveStep::MidWrite, Holds::OldInBackup},
        {"written into: cut to the new length", kBruno, SaveStep::Truncated, Holds::New},
        {"written into: synced, the backup not yet removed", kBruno, SaveStep::Synced, Holds::New},
        {"renamed: the attributes carried", kAlma, SaveStep::Carried, Holds::Old},
        {"renamed: in place, the folder not yet synced", kAlma, SaveStep::Renamed, Holds::New},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        SharedFolder scene;
        const QString path = putLabFile(scene.base() + "/lab");
        const QString before = ownership(path);
        const Saved saved = saveAs(step.saver, path, dataHomeIn(scene.base(), step.saver), int(step.step));
        ASSERT_EQ(saved.run.exitCode, kKilled) << saved.run.output.toStdString();
        const QByteArray now = bytesOf(path);
        const QStringList backups = backupsBeside(path);
        switch (step.holds) {
        case Holds::Old: EXPECT_TRUE(now == oldContent()); break;
        case Holds::New: EXPECT_TRUE(now == newContent(1536 * 1024)); break;
        case Holds::OldInBackup:
            EXPECT_TRUE(now != oldContent() && now != newContent(1536 * 1024)) << "the write was not half done";
            ASSERT_EQ(backups.size(), 1);
            EXPECT_TRUE(bytesOf(QFileInfo(path).absolutePath() + "/" + backups[0]) == oldContent());
            break;
        }
        // A backup left while the file holds its old or new content whole is
        // one too many, not one too few.
        for (const QString& backup : backups) {
            const QByteArray kept = bytesOf(QFileInfo(path).absolutePath() + "/" + backup);
            EXPECT_TRUE(kept == oldContent() || step.step == SaveStep::BackupWritten) << backup.toStdString();
        }
        EXPECT_EQ(ownership(path).toStdString(), before.toStdString());
    }
}

// A medium too full for the write into the file: found before a byte of it
// changes where it can be (no room for a backup copy anywhere, or none for the
// new length, which is reserved first), and met during the write where it
// cannot. The old content is whole in the file, or the failure names the
// backup that holds it; the cause is told in the system's words.
TEST(SaveInPlace, AFullMediumLeavesTheOldContentWhole)
{
    if (!SharedFolder::canActAsOtherUsers())
        GTEST_SKIP() << "acting as other users takes the superuser";
    const QString noRoom = causeOf(ENOSPC);
    const QString backups = QString::number(int(SaveCall::BackupWrite));
    const QString writes = QString::number(int(SaveCall::InPlaceWrite));
    const QString enospc = QString::number(ENOSPC);
    struct Full
    {
        const char* what;
        bool smallDisk;       // the lab's folder on a memory disk of 1 MB
        QString fault;        // the save's calls that fail
        int size;             // of the new content
        bool backupKept;      // the failure names it, and it holds the old content
        bool fileTorn;        // the file holds neither content whole
    };
    const Full cases[] = {
        {"no room for a backup copy beside the file or in the user's folder", false,
         backups + ",1,0," + enospc, 1536 * 1024, false, false},
        {"the new length cannot be reserved on a full disk", true, {}, 700 * 1024, false, false},
        {"the disk fills during the write, and the old content goes back", false, writes + ",2,2," + enospc,
         1536 * 1024, false, false},
        {"the disk fills during the write, and the old content cannot go back", false, writes + ",2,0," + enospc,
         1536 * 1024, true, true},
    };
    for (const Full& full : cases) {
        SCOPED_TRACE(full.what);
        SharedFolder scene;
        SmallDisk disk(1024);
        if (full.smallDisk && !disk.isMounted())
            GTEST_SKIP() << disk.whyNotMounted().toStdString();
        const QString folder = full.smallDisk ? disk.path("lab") : scene.base() + "/lab";
        const QString path = folder + "/scan.tif";
        ASSERT_TRUE(LabMembers::makeLabFolder(folder));
        const QByteArray old = full.smallDisk ? QByteArray(300 * 1024, 'o') : oldContent();
        ASSERT_TRUE(LabMembers::putFileOf(path, kAlma, kLab, 0664, QString(), old));
        const QString before = ownership(path);
        const QString home = dataHomeIn(scene.base(), kBruno);
        const Saved saved = saveAs(kBruno, path, home, -1, full.fault, full.size);
        ASSERT_EQ(saved.run.exitCode, 0) << saved.run.output.toStdString();
        ASSERT_FALSE(saved.failure.isEmpty()) << "the save did not fail";
        EXPECT_TRUE(saved.failure.contains(noRoom)) << saved.failure.toStdString();
        EXPECT_EQ(ownership(path).toStdString(), before.toStdString());
        QStringList kept = filesBelow(home);
        for (const QString& beside : backupsBeside(path))
            kept << folder + "/" + beside;
        if (full.backupKept) {
            ASSERT_EQ(kept.size(), 1) << kept.join(", ").toStdString();
            EXPECT_TRUE(saved.failure.contains(kept[0])) << saved.failure.toStdString();
            EXPECT_TRUE(bytesOf(kept[0]) == old);
        } else {
            EXPECT_EQ(kept, QStringList());
        }
        const QByteArray now = bytesOf(path);
        EXPECT_EQ(now == old, !full.fileTorn);
    }
}

// The write into the file takes the lock that readers share: a reader that
// holds it past the save's wait leaves the file as it was and the user told
// why; a file system that keeps no locks stops no save.
TEST(SaveInPlace, TheWriteIntoTheFileTakesTheReadersLock)
{
    if (!SharedFolder::canActAsOtherUsers())
        GTEST_SKIP() << "acting as other users takes the superuser";
    SharedFolder scene;
    const QString path = putLabFile(scene.base() + "/lab");
    const QString home = dataHomeIn(scene.base(), kBruno);
    {
        const int reader = ::open(name(path).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        ASSERT_EQ(::flock(reader, LOCK_SH), 0);
        const Saved held = saveAs(kBruno, path, home);
        ::close(reader);
        EXPECT_EQ(held.failure.toStdString(), fileInUse(path).toStdString());
        EXPECT_TRUE(bytesOf(path) == oldContent());
        EXPECT_EQ(backupsBeside(path), QStringList());
    }
    const Saved unlocked = saveAs(kBruno, path, home, -1, {}, 1536 * 1024, true);
    EXPECT_EQ(unlocked.failure.toStdString(), "") << unlocked.run.output.toStdString();
    EXPECT_TRUE(bytesOf(path) == newContent(1536 * 1024));
}

// The helper half of the test below: a member's look for what unfinished
// saves of the file left, as her open of it looks, with what she can read of
// it; or, without a file, the look at the start of her program.
TEST(SaveInPlaceHelper, LooksForKeptVersions)
{
    const QString path = qEnvironmentVariable(kPathVariable);
    if (!qEnvironmentVariableIsSet(kLookerVariable))
        GTEST_SKIP() << "runs only as the helper of the SaveInPlace tests";
    ASSERT_TRUE(LabMembers::become(uid_t(qEnvironmentVariableIntValue(kLookerVariable))));
    for (const KeptVersion& kept : path.isEmpty() ? unfinishedSavesInOwnFolder() : unfinishedSavesOf(path)) {
        std::printf("KEPT: %s|%s|%s|%s\n", qPrintable(kept.backup), qPrintable(kept.original),
                    kept.readable ? "readable" : "unreadable", bytesOf(kept.backup) == oldContent() ? "old" : "-");
    }
    std::fflush(stdout);
}

namespace {

// What the member's look found: "backup|original|readable|old" a line each.
QStringList keptVersionsSeenBy(uid_t member, const QString& path, const QString& dataHome)
{
    const HelperRun run = runHelperTest("SaveInPlaceHelper.LooksForKeptVersions",
                                        {{QLatin1String(kPathVariable), path},
                                         {QLatin1String(kLookerVariable), QString::number(member)},
                                         {QStringLiteral("XDG_DATA_HOME"), dataHome}});
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    QStringList kept;
    for (const QByteArray& line : run.output.split('\n')) {
        if (line.startsWith("KEPT: "))
            kept << QString::fromUtf8(line.mid(6));
    }
    return kept;
}

} // namespace

// A save killed at each step of its write into the file leaves a backup that
// whoever could read the file can read, and nobody else; the file's owner's
// next open finds it (not while a save holds the file), with the content the
// file held before. A backup that had to go into the saver's own folder is
// found by the saver's open of the file and by her next start.
TEST(SaveInPlace, AnUnfinishedSaveIsFoundAtTheNextOpenWithTheKeptVersion)
{
    if (!SharedFolder::canActAsOtherUsers())
        GTEST_SKIP() << "acting as other users takes the superuser";
    struct People
    {
        const char* what;
        gid_t group;
        mode_t mode;
        QString list;
    };
    const People peoples[] = {
        {"the lab's file, closed to others", kLab, 0660, QString()},
        {"Alma's file that her list shares with Bruno alone", kAlma, 0600, LabMembers::sharedWithBruno()},
    };
    const SaveStep steps[] = {SaveStep::BackupWritten, SaveStep::BackupSynced, SaveStep::MidWrite,
                              SaveStep::Truncated, SaveStep::Synced};
    for (const People& people : peoples) {
        for (const SaveStep step : steps) {
            // The list's translation is the same at every step.
            if (people.group != kLab && step != SaveStep::MidWrite)
                continue;
            SCOPED_TRACE(std::string(people.what) + ", killed at step " + std::to_string(int(step)));
            SharedFolder scene;
            const QString folder = scene.base() + "/lab";
            ASSERT_TRUE(LabMembers::makeLabFolder(folder));
            const QString path = folder + "/scan.scn";
            ASSERT_TRUE(LabMembers::putFileOf(path, kAlma, people.group, people.mode, people.list, oldContent()));
            const QString readers = LabMembers::accessOfEveryone(path);
            const QString home = dataHomeIn(scene.base(), kBruno);
            ASSERT_EQ(saveAs(kBruno, path, home, int(step)).run.exitCode, kKilled);
            const QStringList backups = backupsBeside(path);
            ASSERT_EQ(backups.size(), 1);
            const QString backup = folder + "/" + backups[0];
            EXPECT_EQ(LabMembers::accessOfEveryone(backup).toStdString(), readers.toStdString());

            const QString told = backup + "|" + path + "|readable|old";
            EXPECT_EQ(keptVersionsSeenBy(kAlma, path, dataHomeIn(scene.base(), kAlma)), QStringList(told));
            if (step == SaveStep::MidWrite) {
                // A save that holds the file is writing it: its backup is its own.
                const int held = ::open(name(path).constData(), O_RDWR | O_CLOEXEC);
                ASSERT_EQ(::flock(held, LOCK_EX), 0);
                EXPECT_EQ(keptVersionsSeenBy(kAlma, path, dataHomeIn(scene.base(), kAlma)), QStringList());
                ::close(held);
                // Cleo may read the lab's file, and its backup.
                if (people.group == kLab)
                    EXPECT_EQ(keptVersionsSeenBy(kCleo, path, dataHomeIn(scene.base(), kCleo)), QStringList(told));
            }
        }
    }

    // Alma's folder is not Bruno's to write: his backup lies in his own folder.
    SharedFolder scene;
    const QString folder = scene.base() + "/alma";
    scene.makeFolder(folder, kAlma, 0755);
    const QString path = folder + "/scan.scn";
    ASSERT_TRUE(LabMembers::putFileOf(path, kAlma, kAlma, 0600, LabMembers::sharedWithBruno(), oldContent()));
    const QString home = dataHomeIn(scene.base(), kBruno);
    ASSERT_EQ(saveAs(kBruno, path, home, int(SaveStep::MidWrite)).run.exitCode, kKilled);
    EXPECT_EQ(backupsBeside(path), QStringList());
    const QStringList own = keptVersionsSeenBy(kBruno, QString(), home);
    ASSERT_EQ(own.size(), 1);
    EXPECT_TRUE(own[0].startsWith(home + "/Lumisto backups/scan.scn.lumisto-backup-")) << own[0].toStdString();
    EXPECT_TRUE(own[0].endsWith("|" + path + "|readable|old")) << own[0].toStdString();
    EXPECT_EQ(keptVersionsSeenBy(kBruno, path, home), own);
    EXPECT_EQ(keptVersionsSeenBy(kAlma, path, dataHomeIn(scene.base(), kAlma)), QStringList());
}
