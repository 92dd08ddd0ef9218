// A colleague's save writes into the file it replaces (after a synced backup
// copy of the old content); the owner's save renames a new file over it that
// carries everything of the old one. Whatever happens at any moment of either
// way (a kill, a full medium before or during the write), the old or the new
// content is whole in the file, or the old one is whole in a backup that the
// failure names, and the file keeps its owner, group and mode. A save that
// did not finish is told at the next open of its file, and the backup it left
// is for the file's people alone.
#include "saving/FileReadLock.h"
#include "saving/FileVersion.h"
#include "saving/GuardedSaveFile.h"
#include "saving/SafeSave.h"
#include "saving/SaveTexts.h"
#include "saving/UnfinishedSaves.h"
#include "settings/Settings.h"

#include "HelperTest.h"
#include "JournalFixture.h"
#include "LabMembers.h"
#include "SharedFolder.h"
#include "TestMounts.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

using LabMembers::kAlma;
using LabMembers::kBruno;
using LabMembers::kCleo;
using LabMembers::kEve;
using LabMembers::kLab;

constexpr char kPathVariable[] = "LUMISTO_TEST_IN_PLACE_PATH";
constexpr char kSaverVariable[] = "LUMISTO_TEST_IN_PLACE_SAVER";
constexpr char kStepVariable[] = "LUMISTO_TEST_IN_PLACE_STEP";
constexpr char kFaultVariable[] = "LUMISTO_TEST_IN_PLACE_FAULT";
constexpr char kSizeVariable[] = "LUMISTO_TEST_IN_PLACE_SIZE";
constexpr char kLockVariable[] = "LUMISTO_TEST_IN_PLACE_LOCK";
constexpr char kPauseVariable[] = "LUMISTO_TEST_IN_PLACE_PAUSE";
constexpr char kReadFirstVariable[] = "LUMISTO_TEST_IN_PLACE_READ_FIRST";
constexpr char kLookerVariable[] = "LUMISTO_TEST_IN_PLACE_LOOKER";
constexpr char kReaderVariable[] = "LUMISTO_TEST_IN_PLACE_READER";
constexpr char kChangeVariable[] = "LUMISTO_TEST_IN_PLACE_CHANGE";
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

// The backup copies a save left beside the file (without their records).
QStringList backupsBeside(const QString& path)
{
    const QFileInfo file(path);
    QStringList backups =
        QDir(file.absolutePath()).entryList({file.fileName() + ".lumisto-backup-*"}, QDir::Files | QDir::Hidden);
    backups.erase(std::remove_if(backups.begin(), backups.end(),
                                 [](const QString& name) { return name.endsWith(QLatin1String(".original")); }),
                  backups.end());
    return backups;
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

// What each member's save of the version she read puts in the file: lengths
// and ends of their own, so that any mixture of the two shows.
QByteArray contentOf(uid_t member)
{
    return member == kAlma ? QByteArray(1200 * 1024, 'a') + "alma's end\n" : QByteArray(1536 * 1024, 'b') + "bruno's end\n";
}

std::atomic<int> sPause{-1};
// Where a save is paused once its content is written, before its commit.
constexpr int kBeforeCommit = -2;

// Tells the test that the save stands here, and waits for it to let it go on.
void pauseHere(const char* mark = "SAVE-PAUSED")
{
    std::printf("%s\n", mark);
    std::fflush(stdout);
    char go = 0;
    while (::read(STDIN_FILENO, &go, 1) < 0 && errno == EINTR) {
    }
}

// Tells the test where the save stands: waiting for another save's lock, or
// at the step asked for, where it pauses.
void pauseAtStep(SaveStep step)
{
    if (step == SaveStep::AwaitingLock) {
        std::printf("SAVE-WAITING\n");
        std::fflush(stdout);
    }
    if (int(step) == sPause.load())
        pauseHere();
}

// A member's save of the version of the file she read, running beside the
// test (SaveInPlaceHelper.SavesTheVersionItRead), paused at a step if asked.
class RunningSave
{
public:
    // readFirst: the save reads the file and waits to be let go before it saves.
    RunningSave(uid_t saver, const QString& path, const QString& dataHome, int pauseAt, bool readFirst = false)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (readFirst)
            environment.insert(QLatin1String(kReadFirstVariable), QStringLiteral("1"));
        environment.insert(QLatin1String(kPathVariable), path);
        environment.insert(QLatin1String(kSaverVariable), QString::number(saver));
        environment.insert(QLatin1String(kPauseVariable), QString::number(pauseAt));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        mChild.setProcessEnvironment(environment);
        mChild.setProcessChannelMode(QProcess::MergedChannels);
        mChild.start(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
                     {QStringLiteral("--gtest_filter=SaveInPlaceHelper.SavesTheVersionItRead")});
    }
    ~RunningSave()
    {
        if (mChild.state() != QProcess::NotRunning) {
            mChild.kill();
            mChild.waitForFinished();
        }
    }

    // Waits until the save says mark, or has ended: whether it said it.
    bool reaches(const char* mark)
    {
        QElapsedTimer waited;
        waited.start();
        while (!mOutput.contains(mark) && !ended() && !waited.hasExpired(120000)) {
            mChild.waitForReadyRead(50);
            mOutput += mChild.readAll();
        }
        return mOutput.contains(mark);
    }
    void letGo()
    {
        mChild.write("\n");
        mChild.waitForBytesWritten();
    }
    // Waits for the end: true when it saved, else failure says why.
    bool saved(QString* failure)
    {
        mChild.closeWriteChannel();
        reaches("SAVE-DONE");
        mChild.waitForFinished(120000);
        mOutput += mChild.readAll();
        const int at = mOutput.indexOf("SAVE-FAILED: ");
        if (at >= 0) {
            const int from = at + int(sizeof "SAVE-FAILED: " - 1);
            *failure = QString::fromUtf8(mOutput.mid(from, mOutput.indexOf('\n', from) - from));
        }
        return mOutput.contains("SAVE-DONE");
    }
    QByteArray output() const { return mOutput; }

private:
    bool ended() const { return mOutput.contains("SAVE-DONE") || mOutput.contains("SAVE-FAILED") || mChild.state() == QProcess::NotRunning; }

    QProcess mChild;
    QByteArray mOutput;
};

} // namespace

// The helper half of the tests below: a member's save of the version of the
// file she read, paused at a step where the test asks.
TEST(SaveInPlaceHelper, SavesTheVersionItRead)
{
    const QString path = qEnvironmentVariable(kPathVariable);
    if (path.isEmpty() || !qEnvironmentVariableIsSet(kPauseVariable))
        GTEST_SKIP() << "runs only as the helper of SaveInPlace.TwoMembersSavingOneFileNeverBothSave";
    const uid_t saver = uid_t(qEnvironmentVariableIntValue(kSaverVariable));
    // The members by name, for the groups of whoever left a journal.
    const auto accounts = LabMembers::showMembers();
    ASSERT_TRUE(LabMembers::become(saver));
    const FileVersion known = FileVersion::withContentAt(path);
    ASSERT_TRUE(known.hasDigest());
    if (qEnvironmentVariableIsSet(kReadFirstVariable))
        pauseHere("SAVE-READ");
    sPause = qEnvironmentVariableIntValue(kPauseVariable);
    setSaveStepForTests(&pauseAtStep);
    GuardedSaveFile file(path);
    file.replaceOnly(known);
    bool saved = file.open(QIODevice::WriteOnly) && writeToSaveFile(file, contentOf(saver));
    if (sPause.load() == kBeforeCommit)
        pauseHere();
    saved = saved && commitSaveFile(file);
    LabMembers::reportSave(saved, saveFileFailure(file));
}

// The helper half of the tests below: one save as a member, ended at a step
// or met by a planned fault where the test asks for one.
TEST(SaveInPlaceHelper, Saves)
{
    const QString path = qEnvironmentVariable(kPathVariable);
    if (path.isEmpty() || qEnvironmentVariableIsSet(kPauseVariable))
        GTEST_SKIP() << "runs only as the helper of the SaveInPlace tests";
    // The members by name, for the groups of whoever left a journal.
    const auto accounts = LabMembers::showMembers();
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
    // A size below 0 writes the old content back (a kept version put back).
    const int size = qEnvironmentVariableIntValue(kSizeVariable);
    GuardedSaveFile file(path);
    const bool saved = file.open(QIODevice::WriteOnly)
        && writeToSaveFile(file, size < 0 ? oldContent() : newContent(size)) && commitSaveFile(file);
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
        {"written into: half the backup copied", kBruno, SaveStep::BackupHalfCopied, Holds::Old},
        {"written into: the backup written, not yet synced", kBruno, SaveStep::BackupWritten, Holds::Old},
        {"written into: the backup synced, no record yet", kBruno, SaveStep::BackupSynced, Holds::Old},
        {"written into: the record synced", kBruno, SaveStep::RecordSynced, Holds::Old},
        {"written into: half the new content written", kBruno, SaveStep::MidWrite, Holds::OldInBackup},
        {"written into: cut to the new length", kBruno, SaveStep::Truncated, Holds::New},
        {"written into: synced, the backup not yet removed", kBruno, SaveStep::Synced, Holds::New},
        {"renamed: the attributes carried", kAlma, SaveStep::Carried, Holds::Old},
        {"renamed: the file's lock held and its version looked at", kAlma, SaveStep::Checked, Holds::Old},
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
            EXPECT_TRUE(kept == oldContent() || step.step == SaveStep::BackupWritten
                        || step.step == SaveStep::BackupHalfCopied)
                << backup.toStdString();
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

// Two members save one file at once, each the version she read: Bruno's save
// writes into Alma's file, Alma's own renames a new one over it. One of them
// stands at a step of its save while the other's runs whole (waiting for the
// file's lock where the first holds it); then the first goes on. Never do both
// report "saved": the second to reach the file finds it changed, tells so and
// leaves it to the first, whose content is in it whole.
TEST(SaveInPlace, TwoMembersSavingOneFileNeverBothSave)
{
    if (!SharedFolder::canActAsOtherUsers())
        GTEST_SKIP() << "acting as other users takes the superuser";
    struct Meeting
    {
        const char* what;
        uid_t paused;
        SaveStep step;
    };
    const Meeting meetings[] = {
        {"Bruno's write stands with its backup written", kBruno, SaveStep::BackupWritten},
        {"Bruno's write stands with its backup synced", kBruno, SaveStep::BackupSynced},
        {"Bruno's write stands half done", kBruno, SaveStep::MidWrite},
        {"Bruno's write stands cut to its length", kBruno, SaveStep::Truncated},
        {"Bruno's write stands synced", kBruno, SaveStep::Synced},
        {"Alma's rename stands with the attributes carried", kAlma, SaveStep::Carried},
        {"Alma's rename stands with the file's lock and its version looked at", kAlma, SaveStep::Checked},
        {"Alma's rename stands renamed, the folder not yet synced", kAlma, SaveStep::Renamed},
    };
    for (const Meeting& meeting : meetings) {
        SCOPED_TRACE(meeting.what);
        SharedFolder scene;
        const QString path = putLabFile(scene.base() + "/lab");
        const QString before = ownership(path);
        const uid_t other = meeting.paused == kAlma ? kBruno : kAlma;
        // Both read the file before either saves.
        RunningSave second(other, path, dataHomeIn(scene.base(), other), -1, true);
        ASSERT_TRUE(second.reaches("SAVE-READ")) << second.output().constData();
        RunningSave first(meeting.paused, path, dataHomeIn(scene.base(), meeting.paused), int(meeting.step));
        ASSERT_TRUE(first.reaches("SAVE-PAUSED")) << first.output().constData();
        // The second ends, or waits for the lock that the first holds.
        second.letGo();
        second.reaches("SAVE-WAITING");
        first.letGo();
        QString firstFailure;
        QString secondFailure;
        const bool firstSaved = first.saved(&firstFailure);
        const bool secondSaved = second.saved(&secondFailure);
        EXPECT_NE(firstSaved, secondSaved) << first.output().constData() << second.output().constData();
        const QByteArray now = bytesOf(path);
        if (firstSaved || secondSaved)
            EXPECT_TRUE(now == contentOf(firstSaved ? meeting.paused : other));
        else
            EXPECT_TRUE(now == oldContent());
        EXPECT_EQ((firstSaved ? secondFailure : firstFailure).toStdString(), changedWhileSaved(path).toStdString());
        EXPECT_EQ(backupsBeside(path), QStringList());
        EXPECT_EQ(ownership(path).toStdString(), before.toStdString());
    }
}

// A file taken from its name while a member saves it (another member moves it
// away). Found before the content is put in place, the name gets a file made
// new, with the mode a new file gets there (not the saver's own 0600 of a
// file made to replace another); found by the write into the file after its
// sync, the save is no success, says so, and the moved file keeps its old
// content.
TEST(SaveInPlace, AFileMovedAwayDuringASave)
{
    if (!SharedFolder::canActAsOtherUsers())
        GTEST_SKIP() << "acting as other users takes the superuser";
    struct Moved
    {
        const char* what;
        uid_t saver;
        int pauseAt;
        bool saved;
    };
    const Moved cases[] = {
        {"before the owner's rename", kAlma, kBeforeCommit, true},
        {"before a colleague's write into it", kBruno, kBeforeCommit, true},
        {"after a colleague's write into it was synced", kBruno, int(SaveStep::Synced), false},
    };
    for (const Moved& moved : cases) {
        SCOPED_TRACE(moved.what);
        SharedFolder scene;
        const QString path = putLabFile(scene.base() + "/lab");
        const QString away = scene.base() + "/lab/moved.tif";
        const QString before = ownership(path);
        RunningSave save(moved.saver, path, dataHomeIn(scene.base(), moved.saver), moved.pauseAt);
        ASSERT_TRUE(save.reaches("SAVE-PAUSED")) << save.output().constData();
        ASSERT_EQ(::rename(name(path).constData(), name(away).constData()), 0);
        save.letGo();
        QString failure;
        EXPECT_EQ(save.saved(&failure), moved.saved) << save.output().constData();
        EXPECT_EQ(ownership(away).toStdString(), before.toStdString());
        if (moved.saved) {
            EXPECT_TRUE(bytesOf(path) == contentOf(moved.saver));
            EXPECT_TRUE(bytesOf(away) == oldContent());
            // Made under the umask of 022, in the lab's set-group-id folder.
            EXPECT_EQ(ownership(path).toStdString(), QStringLiteral("%1:%2 0644").arg(moved.saver).arg(kLab).toStdString());
        } else {
            EXPECT_EQ(failure.toStdString(), movedWhileWritten(path).toStdString());
            EXPECT_FALSE(QFileInfo::exists(path));
            EXPECT_TRUE(bytesOf(away) == oldContent());
        }
        EXPECT_EQ(backupsBeside(path), QStringList());
    }
}

// A file with a second name (a hard link) is written into whoever saves it,
// its owner too: every name shows the new content, and the file keeps its
// names, owner, group and mode.
TEST(SaveInPlace, AHardLinkedFileIsNewInEveryName)
{
    if (!SharedFolder::canActAsOtherUsers())
        GTEST_SKIP() << "acting as other users takes the superuser";
    for (const uid_t saver : {kAlma, kBruno}) {
        SCOPED_TRACE(saver);
        SharedFolder scene;
        const QString path = putLabFile(scene.base() + "/lab");
        const QString second = scene.base() + "/lab/same-scan.tif";
        ASSERT_EQ(::link(name(path).constData(), name(second).constData()), 0);
        const QString before = ownership(path);
        const Saved saved = saveAs(saver, path, dataHomeIn(scene.base(), saver));
        EXPECT_EQ(saved.failure.toStdString(), "") << saved.run.output.toStdString();
        for (const QString& each : {path, second}) {
            EXPECT_TRUE(bytesOf(each) == newContent(1536 * 1024)) << each.toStdString();
            EXPECT_EQ(ownership(each).toStdString(), before.toStdString());
        }
        struct stat info;
        ASSERT_EQ(::stat(name(path).constData(), &info), 0);
        EXPECT_EQ(info.st_nlink, nlink_t(2));
    }
}

// The kernel takes a file's set-user-id and set-group-id bits away when it is
// written into; the owner's save that writes into her file (its folder is
// not hers to write) gives them back.
TEST(SaveInPlace, AnOwnersWriteIntoHerFileKeepsItsSetIdBits)
{
    if (!SharedFolder::canActAsOtherUsers())
        GTEST_SKIP() << "acting as other users takes the superuser";
    SharedFolder scene;
    const QString folder = scene.base() + "/tools";
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chmod(name(folder).constData(), 0755), 0);
    const QString path = folder + "/scan.tif";
    ASSERT_TRUE(LabMembers::putFileOf(path, kAlma, kLab, 06775, QString(), oldContent()));
    const QString before = ownership(path);
    const Saved saved = saveAs(kAlma, path, dataHomeIn(scene.base(), kAlma));
    EXPECT_EQ(saved.failure.toStdString(), "") << saved.run.output.toStdString();
    EXPECT_TRUE(bytesOf(path) == newContent(1536 * 1024));
    EXPECT_EQ(ownership(path).toStdString(), before.toStdString());
}

// The helper half of the tests below: a member's look for what unfinished
// saves of the file left, as her open of a document looks, with what she can
// read of it; or, without a file, the look at the start of her program. As a
// reader of the machine-wide settings (through the settings store) or of
// another file written in place (through the readers' lock), what she read
// and what she was told.
TEST(SaveInPlaceHelper, LooksForKeptVersions)
{
    const QString path = qEnvironmentVariable(kPathVariable);
    if (!qEnvironmentVariableIsSet(kLookerVariable))
        GTEST_SKIP() << "runs only as the helper of the SaveInPlace tests";
    // The members by name, for the words that tell whose save it was.
    const auto accounts = LabMembers::showMembers();
    ASSERT_TRUE(LabMembers::become(uid_t(qEnvironmentVariableIntValue(kLookerVariable))));
    const QString reader = qEnvironmentVariable(kReaderVariable);
    if (reader.isEmpty()) {
        for (const KeptVersion& kept : path.isEmpty() ? backupsInOwnFolder() : unfinishedSavesOf(path)) {
            std::printf("KEPT: %s|%s|%s|%s|%u\n", qPrintable(kept.backup), qPrintable(kept.original),
                        kept.readable ? "readable" : "unreadable", bytesOf(kept.backup) == oldContent() ? "old" : "-",
                        unsigned(kept.saver));
        }
        std::fflush(stdout);
        return;
    }
    setJournalReporter([](const QString& message) {
        std::printf("TOLD: %s\n", QString(message).replace(QLatin1Char('\n'), QLatin1Char(' ')).toUtf8().constData());
        std::fflush(stdout);
    });
    QByteArray read;
    bool known = true;
    if (reader == QLatin1String("settings")) {
        // The store reads the whole file; its first key tells which version.
        Settings settings{QLatin1String(kSettingsOrganizationName), QLatin1String(kSettingsApplicationName)};
        read = settings.systemValue(QStringLiteral("lab"), QStringLiteral("first")).toString().toUtf8();
        known = settings.systemFilesRead();
        // A change of hers: written only over a file the store knows.
        if (qEnvironmentVariableIsSet(kChangeVariable)) {
            settings.setSystemValue(QStringLiteral("lab"), QStringLiteral("first"), QStringLiteral("changed"));
            std::printf("CHANGE: %s\n", settings.commit().empty() ? "written" : "refused");
        }
    } else {
        const FileReadLock lock(path);
        QFile file;
        known = !lock.notKnown();
        if (known) {
            ASSERT_TRUE(lock.open(file));
            read = file.readAll();
        }
    }
    std::printf("READ: %s\n", !known ? "not known"
                          : read == oldContent() || read == "old" ? "old"
                          : read.isEmpty()                        ? "nothing"
                                                                  : "other");
    setJournalReporter(nullptr);
    std::fflush(stdout);
}

namespace {

// What the member's look found: "backup|original|readable|old|saver" a line
// each; or, as a reader of the kind given, "READ: ..." and "TOLD: ..." lines.
QStringList keptVersionsSeenBy(uid_t member, const QString& path, const QString& dataHome,
                               const QString& reader = QString(), bool change = false)
{
    QHash<QString, QString> variables{{QLatin1String(kPathVariable), path},
                                      {QLatin1String(kLookerVariable), QString::number(member)},
                                      {QLatin1String(kReaderVariable), reader},
                                      {QStringLiteral("XDG_DATA_HOME"), dataHome}};
    if (change)
        variables.insert(QLatin1String(kChangeVariable), QStringLiteral("1"));
    if (reader == QLatin1String("settings")) {
        // The machine-wide file of the data folder that holds it; a home of her own.
        variables.insert(QStringLiteral("LUMISTO_DATA_DIR"), QFileInfo(QFileInfo(path).absolutePath()).absolutePath());
        variables.insert(QStringLiteral("HOME"), dataHome);
        variables.insert(QStringLiteral("XDG_CONFIG_HOME"), dataHome + "/.config");
        variables.insert(QStringLiteral("XDG_CACHE_HOME"), dataHome + "/.cache");
        variables.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString());
    }
    const HelperRun run = runHelperTest("SaveInPlaceHelper.LooksForKeptVersions", variables);
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    QStringList kept;
    for (const QByteArray& line : run.output.split('\n')) {
        if (line.startsWith("KEPT: "))
            kept << QString::fromUtf8(line.mid(6));
        else if (line.startsWith("READ: ") || line.startsWith("TOLD: ") || line.startsWith("CHANGE: "))
            kept << QString::fromUtf8(line);
    }
    return kept;
}

// Every backup and record a save left for the file, beside it and in the
// given own folders.
QStringList leftoversOf(const QString& path, const QStringList& homes)
{
    QStringList left;
    for (const QString& beside : QDir(QFileInfo(path).absolutePath())
                                     .entryList({QFileInfo(path).fileName() + ".lumisto-backup-*"},
                                                QDir::Files | QDir::Hidden))
        left << beside;
    for (const QString& home : homes)
        left << filesBelow(home + "/Lumisto backups");
    return left;
}

} // namespace

// A colleague's save killed at a step of its write into a file of each kind,
// and what came after it, as the file's owner and then the colleague meet
// its journal. The save's backup is synced before its record, and the record
// before the first byte of the file: killed while the backup is copied, it
// leaves a partial backup without a record, which is no journal (never told,
// never taken by another member's program). The file is judged by its content
// alone: torn only while it holds neither the old content nor what the save
// was writing, nor what a later whole save marked it with, wherever it lies
// (a lab folder copied with cp -a has new inodes, and a restore by a plain
// copy keeps the file's attributes). A torn document is told at its open; a
// torn file of another kind is put back to its old content by its next
// reader, who is told once. A journal goes only once its file is whole: with
// its saver's next whole save, or the look of whoever may remove it. In a
// sticky lab folder neither Alma nor Cleo may take away Bruno's journal;
// Bruno can. Cleo writes into Alma's file (she cannot give it back to Alma),
// and so does Alma where it has a second name; Alma's own save renames, and
// marks her new file whole before the rename. A whole save before Bruno's
// leaves its mark, which never makes his torn file look whole.
TEST(SaveInPlace, AJournalIsMetByItsFilesNextReader)
{
    if (!SharedFolder::canActAsOtherUsers())
        GTEST_SKIP() << "acting as other users takes the superuser";
    enum class Kind { Scan, Protocol, MachineSettings, CustomApplications };
    enum class After {
        Nothing,
        OwnersSave,
        OwnersSaveInPlace,
        ThirdMembersSave,
        ColleaguesSave,
        KeptVersionPutBack,
        CopiedWithCpA,
        RestoredByPlainCopy
    };
    struct Scene
    {
        Kind kind;
        SaveStep killedAt;
        After after;
        bool wholeBefore = false; // Cleo saved the file whole before Bruno's save
    };
    const char* const kinds[] = {"a scan", "a protocol", "the machine-wide settings", "a custom-application file"};
    const char* const files[] = {"scan.scn", "run.ptl", "Lumisto.ini", "CustomApplications.xml"};
    const char* const readers[] = {"", "", "settings", "reader"};
    const char* const afters[] = {"nothing",
                                  "Alma's whole save",
                                  "Alma's whole save into it",
                                  "Cleo's whole save",
                                  "Bruno's whole save",
                                  "the kept version put back",
                                  "the folder copied with cp -a",
                                  "the old content restored by a plain copy"};
    const SaveStep copying = SaveStep::BackupHalfCopied;
    const SaveStep recorded = SaveStep::RecordSynced;
    const SaveStep mid = SaveStep::MidWrite;
    const SaveStep synced = SaveStep::Synced;
    std::vector<Scene> scenes;
    for (const Kind kind : {Kind::Scan, Kind::Protocol, Kind::MachineSettings, Kind::CustomApplications}) {
        for (const SaveStep step : {copying, recorded, mid, synced}) {
            for (const After after : {After::Nothing, After::CopiedWithCpA})
                scenes.push_back({kind, step, after});
        }
        for (const After after : {After::OwnersSave, After::OwnersSaveInPlace, After::ThirdMembersSave,
                                  After::ColleaguesSave, After::KeptVersionPutBack, After::RestoredByPlainCopy})
            scenes.push_back({kind, mid, after});
    }
    for (const SaveStep step : {copying, recorded, synced}) {
        for (const After after : {After::OwnersSave, After::OwnersSaveInPlace, After::ThirdMembersSave,
                                  After::ColleaguesSave, After::KeptVersionPutBack, After::RestoredByPlainCopy})
            scenes.push_back({Kind::Scan, step, after});
    }
    for (const SaveStep step : {recorded, mid, synced})
        scenes.push_back({Kind::Scan, step, After::Nothing, true});
    for (const Scene& scene : scenes) {
        SCOPED_TRACE(std::string(kinds[int(scene.kind)]) + ", killed at step " + std::to_string(int(scene.killedAt))
                     + ", then " + afters[int(scene.after)] + (scene.wholeBefore ? ", after Cleo's whole save" : ""));
        const bool document = scene.kind == Kind::Scan || scene.kind == Kind::Protocol;
        const QString reader = QLatin1String(readers[int(scene.kind)]);
        SharedFolder shared;
        QString folder = shared.base() + "/data/Varnel";
        ASSERT_TRUE(LabMembers::makeLabFolder(folder));
        ASSERT_EQ(::chmod(name(folder).constData(), 03775), 0);
        QString path = folder + "/" + files[int(scene.kind)];
        ASSERT_TRUE(LabMembers::putFileOf(path, kAlma, kLab, 0664, QString(), oldContent()));
        // A whole save is known whole by the mark it leaves on the file.
        if (::setxattr(name(path).constData(), "user.lumisto.probe", "", 0, 0) != 0
            || ::removexattr(name(path).constData(), "user.lumisto.probe") != 0)
            GTEST_SKIP() << "the test's file system keeps no user attributes";
        const QString almas = dataHomeIn(shared.base(), kAlma);
        const QString brunos = dataHomeIn(shared.base(), kBruno);
        const QString cleos = dataHomeIn(shared.base(), kCleo);
        if (scene.wholeBefore)
            ASSERT_EQ(saveAs(kCleo, path, cleos, -1, {}, 700 * 1024).failure.toStdString(), "");
        const QByteArray old = bytesOf(path);
        ASSERT_EQ(saveAs(kBruno, path, brunos, int(scene.killedAt)).run.exitCode, kKilled);
        // Killed while it copied, the save left its partial backup and no record.
        const int journal = scene.killedAt == copying ? 1 : 2;
        ASSERT_EQ(leftoversOf(path, {almas, brunos, cleos}).size(), journal) << "a backup, and its record once made";
        const bool torn = scene.killedAt == mid && (scene.after == After::Nothing || scene.after == After::CopiedWithCpA);
        QByteArray expected = bytesOf(path);
        switch (scene.after) {
        case After::Nothing: break;
        case After::OwnersSave:
            EXPECT_EQ(saveAs(kAlma, path, almas, -1, {}, 1000 * 1024).failure.toStdString(), "");
            expected = newContent(1000 * 1024);
            break;
        case After::OwnersSaveInPlace:
            ASSERT_EQ(::link(name(path).constData(), name(folder + "/second").constData()), 0);
            EXPECT_EQ(saveAs(kAlma, path, almas, -1, {}, 1000 * 1024).failure.toStdString(), "");
            expected = newContent(1000 * 1024);
            break;
        case After::ThirdMembersSave:
            EXPECT_EQ(saveAs(kCleo, path, cleos, -1, {}, 800 * 1024).failure.toStdString(), "");
            expected = newContent(800 * 1024);
            break;
        case After::ColleaguesSave:
            EXPECT_EQ(saveAs(kBruno, path, brunos, -1, {}, 900 * 1024).failure.toStdString(), "");
            expected = newContent(900 * 1024);
            break;
        case After::KeptVersionPutBack:
            EXPECT_EQ(saveAs(kAlma, path, almas, -1, {}, -1).failure.toStdString(), "");
            expected = oldContent();
            break;
        case After::CopiedWithCpA: {
            const QString copy = shared.base() + "/copy";
            QProcess cp;
            cp.start(QStringLiteral("cp"), {QStringLiteral("-a"), shared.base() + "/data", copy});
            ASSERT_TRUE(cp.waitForFinished(60000) && cp.exitCode() == 0) << cp.readAllStandardError().constData();
            folder = copy + "/Varnel";
            path = folder + "/" + files[int(scene.kind)];
            break;
        }
        case After::RestoredByPlainCopy: {
            QFile restored(path);
            ASSERT_TRUE(restored.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(restored.write(old), old.size());
            restored.close();
            expected = old;
            break;
        }
        }
        ASSERT_TRUE(bytesOf(path) == expected);
        const int lefts = scene.after == After::ColleaguesSave ? 0 : journal;
        ASSERT_EQ(leftoversOf(path, {almas, brunos, cleos}).size(), lefts)
            << leftoversOf(path, {almas, brunos, cleos}).join(", ").toStdString();

        // Alma, who owns the file and may write it, meets it first.
        const QStringList seen = keptVersionsSeenBy(kAlma, path, almas, reader);
        const QString told = QStringLiteral("TOLD: A save of %1 by %2 on ")
                                 .arg(unbrokenPath(path), LabMembers::loginName(kBruno));
        if (document) {
            EXPECT_EQ(seen.size(), torn ? 1 : 0) << seen.join("\n").toStdString();
            if (torn && seen.size() == 1)
                EXPECT_TRUE(seen[0].startsWith(folder + "/" + files[int(scene.kind)] + ".lumisto-backup-")
                            && seen[0].endsWith("|" + path + "|readable|" + (scene.wholeBefore ? "-" : "old") + "|"
                                                + QString::number(kBruno)))
                    << seen[0].toStdString();
            EXPECT_TRUE(bytesOf(path) == expected) << "a document is only asked about";
        } else {
            const QStringList toldLines = seen.filter(QRegularExpression("^TOLD: "));
            EXPECT_EQ(toldLines.size(), torn ? 1 : 0) << seen.join("\n").toStdString();
            if (torn && toldLines.size() == 1)
                EXPECT_TRUE(toldLines[0].startsWith(told)
                            && toldLines[0].endsWith(" did not finish. The file was put back to what it held before "
                                                     "that save."))
                    << toldLines[0].toStdString();
            if (scene.kind == Kind::CustomApplications)
                EXPECT_TRUE(seen.contains(torn || bytesOf(path) == oldContent() ? "READ: old" : "READ: other"))
                    << seen.join("\n").toStdString();
            EXPECT_TRUE(bytesOf(path) == (torn ? old : expected)) << "rolled back only where torn";
        }
        // Alma may take nothing of Bruno's away in the sticky folder.
        EXPECT_EQ(leftoversOf(path, {almas, brunos, cleos}).size(), lefts)
            << leftoversOf(path, {almas, brunos, cleos}).join(", ").toStdString();

        // Bruno's own look takes his journal away once the file is whole; a
        // partial backup without a record goes only with his next whole save.
        const bool stillTorn = torn && document;
        const QStringList his = keptVersionsSeenBy(kBruno, path, brunos, reader);
        EXPECT_EQ(document ? his.size() : his.filter(QRegularExpression("^TOLD: ")).size(), stillTorn ? 1 : 0)
            << his.join("\n").toStdString();
        EXPECT_EQ(leftoversOf(path, {almas, brunos, cleos}).size(), stillTorn ? 2 : scene.killedAt == copying ? lefts : 0)
            << leftoversOf(path, {almas, brunos, cleos}).join(", ").toStdString();
    }
}

// A member who may read a torn file but not write it (Eve, outside the lab)
// reads what it held before the save, kept in its backup, and is told so;
// the file and its journal stay as they are for someone who may write it.
TEST(SaveInPlace, AReaderWhoMayNotWriteATornFileReadsItsOldContent)
{
    if (!SharedFolder::canActAsOtherUsers())
        GTEST_SKIP() << "acting as other users takes the superuser";
    SharedFolder shared;
    const QString folder = shared.base() + "/data/Varnel";
    ASSERT_TRUE(LabMembers::makeLabFolder(folder));
    const QString path = folder + "/CustomApplications.xml";
    ASSERT_TRUE(LabMembers::putFileOf(path, kAlma, kLab, 0664, QString(), oldContent()));
    ASSERT_EQ(saveAs(kBruno, path, dataHomeIn(shared.base(), kBruno), int(SaveStep::MidWrite)).run.exitCode, kKilled);
    const QByteArray torn = bytesOf(path);
    const QStringList journal = leftoversOf(path, {});
    ASSERT_EQ(journal.size(), 2);

    const QStringList seen = keptVersionsSeenBy(kEve, path, dataHomeIn(shared.base(), kEve), "reader");
    EXPECT_TRUE(seen.contains("READ: old")) << seen.join("\n").toStdString();
    const QStringList told = seen.filter(QRegularExpression("^TOLD: "));
    ASSERT_EQ(told.size(), 1) << seen.join("\n").toStdString();
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("TOLD: A save of %1 by %2 on ")
                                       .arg(unbrokenPath(path), LabMembers::loginName(kBruno))))
        << told[0].toStdString();
    EXPECT_TRUE(told[0].contains("You may not write the file")) << told[0].toStdString();
    EXPECT_TRUE(bytesOf(path) == torn);
    EXPECT_EQ(leftoversOf(path, {}), journal);
}

// A save killed between two of its writes into the file tears it where its
// own record can prove the tear, whatever the length of the new content:
// the document's open offers the kept version, another reader puts the file
// back.
TEST(SaveInPlace, ASaveKilledBetweenItsWritesLeavesATearItsRecordProves)
{
    if (!SharedFolder::canActAsOtherUsers())
        GTEST_SKIP() << "acting as other users takes the superuser";
    for (const int size : {1536 * 1024 + 1000, 9000, 5000}) {
        for (const char* file : {"scan.scn", "CustomApplications.xml"}) {
            SCOPED_TRACE(std::string(file) + ", " + std::to_string(size) + " bytes of new content");
            const bool document = QString(file).endsWith(".scn");
            SharedFolder shared;
            const QString folder = shared.base() + "/lab";
            ASSERT_TRUE(LabMembers::makeLabFolder(folder));
            const QString path = folder + "/" + file;
            ASSERT_TRUE(LabMembers::putFileOf(path, kAlma, kLab, 0664, QString(), oldContent()));
            ASSERT_EQ(saveAs(kBruno, path, dataHomeIn(shared.base(), kBruno), int(SaveStep::MidWrite), {}, size)
                          .run.exitCode,
                      kKilled);
            ASSERT_TRUE(bytesOf(path) != oldContent() && bytesOf(path) != newContent(size)) << "the write was not half done";
            const QString almas = dataHomeIn(shared.base(), kAlma);
            const QStringList seen = keptVersionsSeenBy(kAlma, path, almas, document ? QString() : "reader");
            if (document) {
                ASSERT_EQ(seen.size(), 1) << "the tear is offered";
                EXPECT_TRUE(seen[0].endsWith("|" + path + "|readable|old|" + QString::number(kBruno)))
                    << seen[0].toStdString();
            } else {
                EXPECT_TRUE(seen.contains("READ: old")) << seen.join("\n").toStdString();
                EXPECT_TRUE(bytesOf(path) == oldContent()) << "put back";
            }
        }
    }
}

// A file with a backup's name is no journal without a record beside it,
// nor with one where it is a backup of someone who may not write the file:
// Bruno, who may write the lab's folder but not Alma's file, puts a version
// of his own beside it, and a record that names the file and his version as
// what it held before. Nobody is told, no reader puts it into the file, and
// Alma's program, which could remove it from this folder (it is not sticky),
// leaves it, her whole saves included.
TEST(SaveInPlace, ABackupWithoutItsRecordOrOfOneWhoMayNotWriteTheFileIsNoJournal)
{
    if (!SharedFolder::canActAsOtherUsers())
        GTEST_SKIP() << "acting as other users takes the superuser";
    for (const bool recorded : {false, true}) {
        for (const char* file : {"scan.scn", "CustomApplications.xml"}) {
            SCOPED_TRACE(std::string(file) + (recorded ? ", with a record of Bruno's" : ", without a record"));
            SharedFolder shared;
            const QString folder = shared.base() + "/lab";
            ASSERT_TRUE(LabMembers::makeLabFolder(folder));
            const QString path = folder + "/" + file;
            ASSERT_TRUE(LabMembers::putFileOf(path, kAlma, kLab, 0644, QString(), oldContent()));
            const QString planted = path + ".lumisto-backup-Ab3dE9";
            const QByteArray his = newContent(4096);
            ASSERT_TRUE(LabMembers::putFileOf(planted, kBruno, kLab, 0644, QString(), his));
            if (recorded) {
                const QByteArray record = JournalFixture::recordTextOf(path, his, newContent(1234));
                ASSERT_TRUE(LabMembers::putFileOf(planted + ".original", kBruno, kLab, 0644, QString(), record));
            }
            const QString almas = dataHomeIn(shared.base(), kAlma);
            const QStringList seen =
                keptVersionsSeenBy(kAlma, path, almas, QString(file).endsWith(".xml") ? "reader" : QString());
            EXPECT_TRUE(seen.filter(QRegularExpression("^(TOLD|/)")).isEmpty()) << seen.join("\n").toStdString();
            EXPECT_TRUE(bytesOf(path) == oldContent());
            EXPECT_EQ(saveAs(kAlma, path, almas, -1, {}, 1000 * 1024).failure.toStdString(), "");
            ::unlink(name(folder + "/second").constData());
            ASSERT_EQ(::link(name(path).constData(), name(folder + "/second").constData()), 0);
            EXPECT_EQ(saveAs(kAlma, path, almas, -1, {}, 900 * 1024).failure.toStdString(), "");
            EXPECT_TRUE(bytesOf(planted) == his);
        }
    }
}

// A file saved anew where its journal still lies (the torn file was deleted,
// and the journal is Bruno's in a sticky lab folder, which Alma may not take
// away) is whole: its save marks it so, and no reader puts the journal's old
// content into it.
TEST(SaveInPlace, AFileSavedAnewBesideAnOlderJournalIsWhole)
{
    if (!SharedFolder::canActAsOtherUsers())
        GTEST_SKIP() << "acting as other users takes the superuser";
    for (const char* file : {"scan.scn", "CustomApplications.xml"}) {
        SCOPED_TRACE(file);
        SharedFolder shared;
        const QString folder = shared.base() + "/lab";
        ASSERT_TRUE(LabMembers::makeLabFolder(folder));
        ASSERT_EQ(::chmod(name(folder).constData(), 03775), 0);
        const QString path = folder + "/" + file;
        ASSERT_TRUE(LabMembers::putFileOf(path, kAlma, kLab, 0664, QString(), oldContent()));
        if (::setxattr(name(path).constData(), "user.lumisto.probe", "", 0, 0) != 0
            || ::removexattr(name(path).constData(), "user.lumisto.probe") != 0)
            GTEST_SKIP() << "the test's file system keeps no user attributes";
        ASSERT_EQ(saveAs(kBruno, path, dataHomeIn(shared.base(), kBruno), int(SaveStep::MidWrite)).run.exitCode,
                  kKilled);
        ASSERT_EQ(backupsBeside(path).size(), 1);
        ASSERT_EQ(::unlink(name(path).constData()), 0);
        const QString almas = dataHomeIn(shared.base(), kAlma);
        ASSERT_EQ(saveAs(kAlma, path, almas, -1, {}, 1000 * 1024).failure.toStdString(), "");
        ASSERT_EQ(backupsBeside(path).size(), 1) << "Bruno's, which Alma may not take away";

        const QStringList seen =
            keptVersionsSeenBy(kAlma, path, almas, QString(file).endsWith(".xml") ? "reader" : QString());
        EXPECT_TRUE(seen.filter(QRegularExpression("^(TOLD|/)")).isEmpty()) << seen.join("\n").toStdString();
        EXPECT_TRUE(bytesOf(path) == newContent(1000 * 1024));
    }
}

// A torn file whose backup Alma may not read (it is Bruno's alone): she is
// told of it while the file is torn, without the offer, and no more once a
// whole save by her or by Cleo put a whole version in the file; the record,
// which she may read, says what the save wrote.
TEST(SaveInPlace, AnUnreadableBackupIsToldOnlyWhileTheFileIsTorn)
{
    if (!SharedFolder::canActAsOtherUsers())
        GTEST_SKIP() << "acting as other users takes the superuser";
    for (const uid_t saver : {kAlma, kCleo}) {
        SCOPED_TRACE(saver == kAlma ? "Alma's whole save" : "Cleo's whole save");
        SharedFolder shared;
        const QString folder = shared.base() + "/lab";
        ASSERT_TRUE(LabMembers::makeLabFolder(folder));
        ASSERT_EQ(::chmod(name(folder).constData(), 03775), 0);
        const QString path = folder + "/scan.scn";
        ASSERT_TRUE(LabMembers::putFileOf(path, kAlma, kLab, 0664, QString(), oldContent()));
        ASSERT_EQ(saveAs(kBruno, path, dataHomeIn(shared.base(), kBruno), int(SaveStep::MidWrite)).run.exitCode,
                  kKilled);
        const QStringList backups = backupsBeside(path);
        ASSERT_EQ(backups.size(), 1);
        const QString backup = folder + "/" + backups[0];
        ASSERT_EQ(::chmod(name(backup).constData(), 0600), 0);
        const QString almas = dataHomeIn(shared.base(), kAlma);
        EXPECT_EQ(keptVersionsSeenBy(kAlma, path, almas),
                  QStringList(backup + "|" + path + "|unreadable|-|" + QString::number(kBruno)));
        EXPECT_EQ(saveAs(saver, path, dataHomeIn(shared.base(), saver), -1, {}, 1000 * 1024).failure.toStdString(),
                  "");
        EXPECT_EQ(keptVersionsSeenBy(kAlma, path, almas), QStringList());
        EXPECT_EQ(keptVersionsSeenBy(kCleo, path, dataHomeIn(shared.base(), kCleo)), QStringList());
    }
}

// A torn file's backup is for whoever could read the file, and nobody else;
// a save that holds the file is writing it, and what lies beside it is its own.
TEST(SaveInPlace, ATornFilesBackupIsForTheFilesReaders)
{
    if (!SharedFolder::canActAsOtherUsers())
        GTEST_SKIP() << "acting as other users takes the superuser";
    struct People
    {
        const char* what;
        uid_t saver; // Alma writes into her own file where it has a second name
        gid_t group;
        mode_t mode;
        QString list; // "bruno" stands for his number
    };
    const People peoples[] = {
        {"the lab's file, closed to others", kBruno, kLab, 0660, QString()},
        {"Alma's file that her list shares with Bruno alone", kBruno, kAlma, 0600, LabMembers::sharedWithBruno()},
        // The mask grants nothing: the kernel reads no entry of the list, and
        // Bruno, named with nothing, reads the file as one of the others.
        {"Alma's file whose list's mask is empty", kAlma, kAlma, 0604,
         QStringLiteral("u::rw-,u:bruno:---,g::---,m::---,o::r--")},
    };
    for (const People& people : peoples) {
        SCOPED_TRACE(people.what);
        SharedFolder scene;
        const QString folder = scene.base() + "/lab";
        ASSERT_TRUE(LabMembers::makeLabFolder(folder));
        const QString path = folder + "/scan.scn";
        QString list = people.list;
        list.replace(QStringLiteral("bruno"), QString::number(kBruno));
        ASSERT_TRUE(LabMembers::putFileOf(path, kAlma, people.group, people.mode, list, oldContent()));
        if (people.saver == kAlma)
            ASSERT_EQ(::link(name(path).constData(), name(folder + "/second.scn").constData()), 0);
        const QString readers = LabMembers::accessOfEveryone(path);
        ASSERT_EQ(saveAs(people.saver, path, dataHomeIn(scene.base(), people.saver), int(SaveStep::MidWrite))
                      .run.exitCode,
                  kKilled);
        const QStringList backups = backupsBeside(path);
        ASSERT_EQ(backups.size(), 1);
        const QString backup = folder + "/" + backups[0];
        EXPECT_EQ(LabMembers::accessOfEveryone(backup).toStdString(), readers.toStdString());
        const QString told = backup + "|" + path + "|readable|old|" + QString::number(people.saver);
        EXPECT_EQ(keptVersionsSeenBy(kAlma, path, dataHomeIn(scene.base(), kAlma)), QStringList(told));
        if (LabMembers::accessOf(path, kBruno).startsWith('r'))
            EXPECT_EQ(keptVersionsSeenBy(kBruno, path, dataHomeIn(scene.base(), kBruno)), QStringList(told));
        const int held = ::open(name(path).constData(), O_RDWR | O_CLOEXEC);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        EXPECT_EQ(keptVersionsSeenBy(kAlma, path, dataHomeIn(scene.base(), kAlma)), QStringList());
        ::close(held);
    }
}

// Alma's folder is not Bruno's to write: his backup lies in his own folder,
// out of her reach, and the file itself tells her whose save it was. Once the
// file is whole again neither of them is told, and his look takes his backup
// away.
TEST(SaveInPlace, ABackupInTheSaversOwnFolderIsToldToBoth)
{
    if (!SharedFolder::canActAsOtherUsers())
        GTEST_SKIP() << "acting as other users takes the superuser";
    for (const SaveStep step : {SaveStep::MidWrite, SaveStep::Synced}) {
        const bool torn = step == SaveStep::MidWrite;
        SCOPED_TRACE(torn ? "killed mid-write" : "killed after the final sync");
        SharedFolder scene;
        const QString folder = scene.base() + "/alma";
        scene.makeFolder(folder, kAlma, 0755);
        const QString path = folder + "/scan.scn";
        ASSERT_TRUE(LabMembers::putFileOf(path, kAlma, kAlma, 0600, LabMembers::sharedWithBruno(), oldContent()));
        const QString brunos = dataHomeIn(scene.base(), kBruno);
        const QString almas = dataHomeIn(scene.base(), kAlma);
        ASSERT_EQ(saveAs(kBruno, path, brunos, int(step)).run.exitCode, kKilled);
        EXPECT_EQ(backupsBeside(path), QStringList());
        if (::getxattr(name(path).constData(), "user.lumisto.unfinished-save", nullptr, 0) < 0)
            GTEST_SKIP() << "the test's file system keeps no user attributes";
        // His start lists it; his open and hers judge the file.
        const QStringList own = keptVersionsSeenBy(kBruno, QString(), brunos);
        ASSERT_EQ(own.size(), 1);
        EXPECT_TRUE(own[0].startsWith(brunos + "/Lumisto backups/scan.scn.lumisto-backup-")) << own[0].toStdString();
        EXPECT_TRUE(own[0].endsWith("|" + path + "|readable|old|" + QString::number(kBruno))) << own[0].toStdString();
        const QStringList hers = keptVersionsSeenBy(kAlma, path, almas);
        EXPECT_EQ(hers, torn ? QStringList("|" + path + "|unreadable|-|" + QString::number(kBruno)) : QStringList());
        EXPECT_EQ(keptVersionsSeenBy(kBruno, path, brunos), torn ? own : QStringList());
        EXPECT_EQ(filesBelow(brunos + "/Lumisto backups").size(), torn ? 2 : 0);
        if (!torn)
            continue;
        // His kept version put back: a whole save of his clears both.
        EXPECT_EQ(saveAs(kBruno, path, brunos, -1, {}, -1).failure.toStdString(), "");
        EXPECT_TRUE(bytesOf(path) == oldContent());
        EXPECT_EQ(filesBelow(brunos + "/Lumisto backups"), QStringList());
        EXPECT_EQ(keptVersionsSeenBy(kAlma, path, almas), QStringList());
        EXPECT_LT(::getxattr(name(path).constData(), "user.lumisto.unfinished-save", nullptr, 0), 0);
    }
}

// The lab's folder is not the members' to write (root's, 755), its file is
// the lab's: Bruno's save into it keeps its backup in his own folder and
// marks the file. Killed halfway, the file is not known to any other
// member's reader: Cleo reads nothing of it, her change is refused, and she
// is told once whose save did not finish and who keeps what the file held
// before. Bruno's own reader puts it back from his folder; Cleo then reads
// the old content, untold.
TEST(SaveInPlace, ATearWhoseBackupLiesInTheSaversOwnFolderIsNotKnownToOtherReaders)
{
    if (!SharedFolder::canActAsOtherUsers())
        GTEST_SKIP() << "acting as other users takes the superuser";
    QByteArray ini = "[lab]\nfirst=old\n";
    for (int i = 0; i < 2000; ++i)
        ini += "key" + QByteArray::number(i) + "=value " + QByteArray::number(i) + "\n";
    struct Kind
    {
        const char* file;
        const char* reader;
        QByteArray content;
    };
    const Kind kinds[] = {{"Lumisto.ini", "settings", ini}, {"CustomApplications.xml", "reader", oldContent()}};
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.file);
        SharedFolder scene;
        scene.makeFolder(scene.base() + "/data", 0, 0755);
        const QString folder = scene.base() + "/data/Varnel";
        scene.makeFolder(folder, 0, 0755);
        const QString path = folder + "/" + kind.file;
        ASSERT_TRUE(LabMembers::putFileOf(path, 0, kLab, 0664, QString(), kind.content));
        const QString brunos = dataHomeIn(scene.base(), kBruno);
        const QString cleos = dataHomeIn(scene.base(), kCleo);
        ASSERT_EQ(saveAs(kBruno, path, brunos, int(SaveStep::MidWrite)).run.exitCode, kKilled);
        ASSERT_EQ(filesBelow(brunos + "/Lumisto backups").size(), 2);
        if (::getxattr(name(path).constData(), "user.lumisto.unfinished-save", nullptr, 0) < 0)
            GTEST_SKIP() << "the test's file system keeps no user attributes";
        const QByteArray torn = bytesOf(path);

        const QStringList hers = keptVersionsSeenBy(kCleo, path, cleos, kind.reader, true);
        const QStringList told = hers.filter(QRegularExpression("^TOLD: "));
        ASSERT_EQ(told.size(), 1) << hers.join("\n").toStdString();
        EXPECT_TRUE(told[0].startsWith(QStringLiteral("TOLD: A save of %1 by %2 on ")
                                           .arg(unbrokenPath(path), LabMembers::loginName(kBruno))))
            << told[0].toStdString();
        EXPECT_TRUE(told[0].contains(LabMembers::loginName(kBruno) + " keeps what the file held before that save"))
            << told[0].toStdString();
        EXPECT_TRUE(hers.contains(kind.reader == QLatin1String("settings") ? "CHANGE: refused" : "READ: not known"))
            << hers.join("\n").toStdString();
        EXPECT_TRUE(bytesOf(path) == torn) << "nothing written over it";

        const QStringList his = keptVersionsSeenBy(kBruno, path, brunos, kind.reader);
        EXPECT_EQ(his.filter(QRegularExpression("^TOLD: .* The file was put back to what it held before that save\\.$"))
                      .size(),
                  1)
            << his.join("\n").toStdString();
        EXPECT_TRUE(bytesOf(path) == kind.content);
        EXPECT_EQ(filesBelow(brunos + "/Lumisto backups"), QStringList());
        EXPECT_LT(::getxattr(name(path).constData(), "user.lumisto.unfinished-save", nullptr, 0), 0);

        const QStringList again = keptVersionsSeenBy(kCleo, path, cleos, kind.reader);
        EXPECT_TRUE(again.filter(QRegularExpression("^TOLD: ")).isEmpty()) << again.join("\n").toStdString();
        EXPECT_TRUE(again.contains("READ: old")) << again.join("\n").toStdString();
    }
}

// In a sticky lab folder Bruno's killed save leaves a journal that Alma, who
// owns the file, may not take away: her reader puts the file back, and her
// next whole save is a later version for that journal, never put back by a
// later read, neither where the folder was copied without its attributes
// nor where the file has none.
TEST(SaveInPlace, AFinishedSaveIsNeverPutBackByAJournalItsSaverMayNotRemove)
{
    if (!SharedFolder::canActAsOtherUsers())
        GTEST_SKIP() << "acting as other users takes the superuser";
    for (const bool copied : {false, true}) {
        SCOPED_TRACE(copied ? "the folder copied without attributes" : "the file's attributes taken away");
        SharedFolder shared;
        QString folder = shared.base() + "/data/Varnel";
        ASSERT_TRUE(LabMembers::makeLabFolder(folder));
        ASSERT_EQ(::chmod(name(folder).constData(), 03775), 0);
        QString path = folder + "/CustomApplications.xml";
        ASSERT_TRUE(LabMembers::putFileOf(path, kAlma, kLab, 0664, QString(), oldContent()));
        const QString almas = dataHomeIn(shared.base(), kAlma);
        ASSERT_EQ(saveAs(kBruno, path, dataHomeIn(shared.base(), kBruno), int(SaveStep::MidWrite)).run.exitCode,
                  kKilled);
        const QStringList put = keptVersionsSeenBy(kAlma, path, almas, "reader");
        EXPECT_EQ(put.filter(QRegularExpression("^TOLD: .* The file was put back")).size(), 1)
            << put.join("\n").toStdString();
        ASSERT_TRUE(bytesOf(path) == oldContent());
        ASSERT_EQ(leftoversOf(path, {}).size(), 2) << "Bruno's, which Alma may not take away";
        ASSERT_EQ(saveAs(kAlma, path, almas, -1, {}, 1000 * 1024).failure.toStdString(), "");
        if (copied) {
            const QString copy = shared.base() + "/copy";
            QProcess cp;
            cp.start(QStringLiteral("cp"), {QStringLiteral("-a"), QStringLiteral("--no-preserve=xattr"),
                                            shared.base() + "/data", copy});
            ASSERT_TRUE(cp.waitForFinished(60000) && cp.exitCode() == 0) << cp.readAllStandardError().constData();
            folder = copy + "/Varnel";
            path = folder + "/CustomApplications.xml";
        } else {
            char names[4096];
            const ssize_t length = ::llistxattr(name(path).constData(), names, sizeof names);
            for (ssize_t at = 0; at < length; at += ssize_t(std::strlen(names + at)) + 1) {
                if (QByteArray(names + at).startsWith("user."))
                    ::lremovexattr(name(path).constData(), names + at);
            }
        }
        ASSERT_EQ(leftoversOf(path, {}).size(), 2);
        const QStringList seen = keptVersionsSeenBy(kAlma, path, almas, "reader");
        EXPECT_TRUE(seen.filter(QRegularExpression("^TOLD: ")).isEmpty()) << seen.join("\n").toStdString();
        EXPECT_TRUE(seen.contains("READ: other")) << seen.join("\n").toStdString();
        EXPECT_TRUE(bytesOf(path) == newContent(1000 * 1024));
    }
}

// The journals that met a reader of a lab's list badly: a one-line record
// that Cleo, who may not write the file, put beside the half backup of
// Bruno's save killed while it copied (no journal: nothing told, nothing
// put back); a backup emptied since (the file is not known, and told); a
// file whose name holds a newline (put back, and told).
TEST(SaveInPlace, TheJournalsThatMisledAReaderAreMetAsTheyAre)
{
    if (!SharedFolder::canActAsOtherUsers())
        GTEST_SKIP() << "acting as other users takes the superuser";
    enum class Row { PlantedRecord, EmptiedBackup, NewlineInName };
    struct Case
    {
        const char* what;
        Row row;
        const char* read;
        const char* told; // empty where nothing is told
    };
    const Case cases[] = {
        {"a one-line record planted beside a half backup", Row::PlantedRecord, "READ: old", ""},
        {"a backup emptied since", Row::EmptiedBackup, "READ: not known", "is damaged"},
        {"a name that holds a newline", Row::NewlineInName, "READ: old",
         "The file was put back to what it held before that save."},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.what);
        SharedFolder shared;
        const QString folder = shared.base() + "/lab";
        ASSERT_TRUE(LabMembers::makeLabFolder(folder));
        ASSERT_EQ(::chmod(name(folder).constData(), 03775), 0);
        const QString path = folder + (one.row == Row::NewlineInName ? "/lab\nlist.xml" : "/list.xml");
        // Bruno may write the file by its list; Cleo, of the lab, may only read it.
        const QString list = QStringLiteral("user::rw-,user:%1:rw-,group::r--,mask::rw-,other::r--").arg(kBruno);
        ASSERT_TRUE(LabMembers::putFileOf(path, kAlma, kLab, 0664, list, oldContent()));
        const SaveStep step = one.row == Row::PlantedRecord ? SaveStep::BackupHalfCopied : SaveStep::MidWrite;
        ASSERT_EQ(saveAs(kBruno, path, dataHomeIn(shared.base(), kBruno), int(step)).run.exitCode, kKilled);
        const QStringList backups = backupsBeside(path);
        ASSERT_EQ(backups.size(), 1);
        const QString backup = folder + "/" + backups[0];
        if (one.row == Row::PlantedRecord)
            ASSERT_TRUE(LabMembers::putFileOf(backup + ".original", kCleo, kLab, 0664, QString(), name(path) + '\n'));
        if (one.row == Row::EmptiedBackup)
            ASSERT_EQ(::truncate(name(backup).constData(), 0), 0);
        const QByteArray before = bytesOf(path);
        const QStringList left = leftoversOf(path, {});

        const QStringList seen = keptVersionsSeenBy(kAlma, path, dataHomeIn(shared.base(), kAlma), "reader");
        EXPECT_TRUE(seen.contains(one.read)) << seen.join("\n").toStdString();
        const QStringList told = seen.filter(QRegularExpression("^TOLD: "));
        ASSERT_EQ(told.size(), *one.told ? 1 : 0) << seen.join("\n").toStdString();
        if (*one.told)
            EXPECT_TRUE(told[0].contains(QLatin1String(one.told))) << told[0].toStdString();
        EXPECT_TRUE(bytesOf(path) == (one.row == Row::NewlineInName ? oldContent() : before));
        if (one.row != Row::NewlineInName)
            EXPECT_EQ(leftoversOf(path, {}), left) << "nobody's to take away here";
    }
}

// On a medium that keeps no user attributes (a memory disk without them, as
// some shares and FUSE mounts are), a journal is met as on any other, since
// the file is judged by the save's own pieces. In a sticky lab folder on it,
// Bruno's save into Alma's list killed mid-write is put back by Alma's next
// reader, who is told once; one killed after its final sync left the file
// whole, and nothing is told or put back; Alma's whole save after the
// rollback, beside Bruno's journal that she may not take away, is a later
// version and is never put back. Where the lab's folder is not the members'
// to write, Bruno's backup lies in his own folder and the file can carry no
// mark: his next start lists the save, and his reader puts the file back and
// tells him. Another member's reader has nothing on such a medium to learn
// of that save from; it writes nothing over the file.
TEST(SaveInPlace, AJournalOnAMediumWithoutUserAttributesIsMetAsOnAnyOther)
{
    if (!SharedFolder::canActAsOtherUsers())
        GTEST_SKIP() << "acting as other users takes the superuser";
    enum class Row { TornInLabFolder, FinishedInLabFolder, OwnersSaveAfterRollback, BackupInSaversFolder };
    struct Case
    {
        const char* what;
        Row row;
    };
    const Case cases[] = {
        {"killed mid-write in a sticky lab folder", Row::TornInLabFolder},
        {"killed after its final sync", Row::FinishedInLabFolder},
        {"put back, then the owner's whole save", Row::OwnersSaveAfterRollback},
        {"killed mid-write, its backup in the saver's own folder", Row::BackupInSaversFolder},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.what);
        const ListlessDisk disk;
        if (!disk.isMounted())
            GTEST_SKIP() << disk.whyNotMounted().toStdString();
        SharedFolder shared;
        const QString folder = disk.path("data/Varnel");
        const QString path = folder + "/CustomApplications.xml";
        const bool ownFolder = one.row == Row::BackupInSaversFolder;
        if (ownFolder) {
            // Root's folder, the lab's file: no member may make a backup beside it.
            ASSERT_TRUE(QDir().mkpath(folder));
            ASSERT_TRUE(LabMembers::putFileOf(path, 0, kLab, 0664, QString(), oldContent()));
        } else {
            ASSERT_TRUE(LabMembers::makeLabFolder(folder));
            ASSERT_EQ(::chmod(name(folder).constData(), 03775), 0);
            ASSERT_TRUE(LabMembers::putFileOf(path, kAlma, kLab, 0664, QString(), oldContent()));
        }
        ASSERT_NE(::setxattr(name(path).constData(), "user.lumisto.probe", "", 0, 0), 0);
        ASSERT_TRUE(errno == ENOTSUP || errno == EOPNOTSUPP) << std::strerror(errno);
        const QString almas = dataHomeIn(shared.base(), kAlma);
        const QString brunos = dataHomeIn(shared.base(), kBruno);
        const QString cleos = dataHomeIn(shared.base(), kCleo);
        const SaveStep step = one.row == Row::FinishedInLabFolder ? SaveStep::Synced : SaveStep::MidWrite;
        ASSERT_EQ(saveAs(kBruno, path, brunos, int(step)).run.exitCode, kKilled);
        const QByteArray left = bytesOf(path);
        if (step == SaveStep::Synced)
            EXPECT_TRUE(left == newContent(1536 * 1024));
        else
            EXPECT_TRUE(left != oldContent() && left != newContent(1536 * 1024)) << "the write was not half done";
        EXPECT_LT(::getxattr(name(path).constData(), kSaveMarkAttribute, nullptr, 0), 0);

        if (ownFolder) {
            ASSERT_EQ(backupsBeside(path), QStringList());
            ASSERT_EQ(filesBelow(brunos + "/Lumisto backups").size(), 2);
            const QStringList start = keptVersionsSeenBy(kBruno, QString(), brunos);
            ASSERT_EQ(start.size(), 1);
            EXPECT_TRUE(start[0].startsWith(brunos + "/Lumisto backups/CustomApplications.xml.lumisto-backup-")
                        && start[0].endsWith("|" + path + "|readable|old|" + QString::number(kBruno)))
                << start[0].toStdString();
            // Cleo's reader has no mark to learn of his save from.
            keptVersionsSeenBy(kCleo, path, cleos, "reader");
            EXPECT_TRUE(bytesOf(path) == left) << "her reader writes nothing over it";
            const QStringList his = keptVersionsSeenBy(kBruno, path, brunos, "reader");
            const QStringList told = his.filter(QRegularExpression("^TOLD: "));
            ASSERT_EQ(told.size(), 1) << his.join("\n").toStdString();
            EXPECT_TRUE(told[0].startsWith(QStringLiteral("TOLD: A save of %1 by %2 on ")
                                               .arg(unbrokenPath(path), LabMembers::loginName(kBruno)))
                        && told[0].endsWith(" The file was put back to what it held before that save."))
                << told[0].toStdString();
            EXPECT_TRUE(his.contains("READ: old")) << his.join("\n").toStdString();
            EXPECT_TRUE(bytesOf(path) == oldContent());
            EXPECT_EQ(filesBelow(brunos + "/Lumisto backups"), QStringList());
            continue;
        }

        ASSERT_EQ(leftoversOf(path, {}).size(), 2) << "Bruno's backup and its record beside the file";
        const bool torn = step == SaveStep::MidWrite;
        const QStringList seen = keptVersionsSeenBy(kAlma, path, almas, "reader");
        const QStringList told = seen.filter(QRegularExpression("^TOLD: "));
        ASSERT_EQ(told.size(), torn ? 1 : 0) << seen.join("\n").toStdString();
        if (torn)
            EXPECT_TRUE(told[0].startsWith(QStringLiteral("TOLD: A save of %1 by %2 on ")
                                               .arg(unbrokenPath(path), LabMembers::loginName(kBruno)))
                        && told[0].endsWith(" The file was put back to what it held before that save."))
                << told[0].toStdString();
        EXPECT_TRUE(seen.contains(torn ? "READ: old" : "READ: other")) << seen.join("\n").toStdString();
        EXPECT_TRUE(bytesOf(path) == (torn ? oldContent() : left)) << "rolled back only where torn";
        if (one.row != Row::OwnersSaveAfterRollback)
            continue;
        ASSERT_EQ(leftoversOf(path, {}).size(), 2) << "Bruno's, which Alma may not take away";
        ASSERT_EQ(saveAs(kAlma, path, almas, -1, {}, 1000 * 1024).failure.toStdString(), "");
        ASSERT_TRUE(bytesOf(path) == newContent(1000 * 1024));
        for (const uid_t reader : {kAlma, kCleo}) {
            const QStringList later = keptVersionsSeenBy(reader, path, reader == kAlma ? almas : cleos, "reader");
            EXPECT_TRUE(later.filter(QRegularExpression("^TOLD: ")).isEmpty()) << later.join("\n").toStdString();
            EXPECT_TRUE(later.contains("READ: other")) << later.join("\n").toStdString();
            EXPECT_TRUE(bytesOf(path) == newContent(1000 * 1024)) << "her finished save is never put back";
        }
        // Bruno's own look takes his stale journal away.
        keptVersionsSeenBy(kBruno, path, brunos, "reader");
        EXPECT_EQ(leftoversOf(path, {}), QStringList());
        EXPECT_TRUE(bytesOf(path) == newContent(1000 * 1024));
    }
}
