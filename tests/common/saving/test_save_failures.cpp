// Saves that meet a full disk, a file system that refuses modes, a lab's group
// folders, the leftovers of killed saves, a failing or vanished medium: the
// true cause is told, the old file stays whole, a lab's file stays the lab's,
// and nothing left over blocks a later save.
#include "document/StandardsManager.h"
#include "output/PdfSaveFile.h"
#include "saving/GuardedSaveFile.h"
#include "saving/SaveTexts.h"
#include "settings/DataFolders.h"

#include "model/Standard.h"
#include "system/Exception.h"

#include "FatMount.h"
#include "HelperTest.h"
#include "LabMembers.h"
#include "SaveFaults.h"
#include "SharedFolder.h"
#include "TestMounts.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

using OstrelNative::Standard;

namespace {

QByteArray bytesOf(const QString& file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

void writeBytes(const QString& file, const QByteArray& bytes, mode_t mode = 0644)
{
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly)) << file.toStdString();
    ASSERT_EQ(out.write(bytes), bytes.size());
    out.close();
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), mode), 0);
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A mode of 0 leaves the new file the mode the save chooses.
bool save(const QString& path, const QByteArray& bytes, QString* failure = nullptr, mode_t mode = 0)
{
    GuardedSaveFile file(path);
    if (mode != 0)
        file.setPermissions(QFileDevice::Permissions(((mode & 0700) << 6) | ((mode & 0700) << 2)
                                                     | ((mode & 070) << 1) | (mode & 07)));
    const bool saved = file.open(QIODevice::WriteOnly) && writeToSaveFile(file, bytes) && commitSaveFile(file);
    if (failure)
        *failure = saved ? QString() : saveFileFailure(file);
    return saved;
}

mode_t modeOf(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

gid_t groupOf(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_gid : gid_t(-1);
}

const QByteArray kWholePdf("%PDF-1.4\nxref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 1 >>\nstartxref\n9\n%%EOF\n");

bool savePdf(const QString& path, QString* failure)
{
    PdfSaveFile pdf(path);
    bool saved = false;
    if (pdf.open()) {
        QFile printer(pdf.partialFileName());
        const bool printed =
            printer.open(QIODevice::WriteOnly) && printer.write(kWholePdf) == kWholePdf.size() && printer.flush();
        printer.close();
        saved = pdf.commit(printed);
    }
    *failure = saved ? QString() : pdf.errorString();
    return saved;
}

} // namespace

// A save that runs out of room, whether it writes to the name or through the
// user's own link to a full disk, says so, and the old file keeps every byte.
TEST(SaveFailures, AFullDiskIsNamedAndTheOldFileStays)
{
    SmallDisk disk(32);
    if (!disk.isMounted())
        GTEST_SKIP() << disk.whyNotMounted().toStdString();
    QTemporaryDir home;
    const QByteArray old("the old table\n");
    writeBytes(disk.path("table.csv"), old);
    // Room for one more page, no more.
    writeBytes(disk.path("filler"), QByteArray(6 * 4096, 'f'));
    ASSERT_TRUE(QFile::link(disk.path("table.csv"), home.filePath("link.csv")));

    for (const QString& saved : {disk.path("table.csv"), home.filePath("link.csv")}) {
        SCOPED_TRACE(saved.toStdString());
        QString failure;
        EXPECT_FALSE(save(saved, QByteArray(9 * 1024, 'x'), &failure));
        EXPECT_EQ(failure, QString::fromLocal8Bit(strerror(ENOSPC)));
        EXPECT_EQ(bytesOf(disk.path("table.csv")), old);
        EXPECT_EQ(entriesOf(disk.path()), QStringList({"filler", "table.csv"}));
        EXPECT_TRUE(QFileInfo(home.filePath("link.csv")).isSymLink());
    }
}

namespace {

QString systemWords(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Ends the program behind a FUSE mount, as a share's program ends when the
// network or the stick goes: every call on the mount then fails.
bool endProgramOf(const BindMount& mount)
{
    const QByteArray point = QFile::encodeName(mount.path());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        QFile command(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (!number || !command.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> arguments = command.readAll().split('\0');
        if (arguments.isEmpty() || !arguments[0].endsWith("bindfs") || !arguments.contains(point))
            continue;
        if (::kill(pid, SIGKILL) != 0)
            return false;
        // Gone once the mount answers for itself no more.
        for (int wait = 0; wait < 500; ++wait) {
            struct stat st;
            if (::stat(point.constData(), &st) != 0 && errno == ENOTCONN)
                return true;
            ::usleep(10000);
        }
        return false;
    }
    return false;
}

// A save of size bytes over path on a full medium fails in the words of a
// full disk, and so does a writer that names the failure by errno after its
// write (as the document writers' stream does): the write's own cause.
void expectToldAsFull(const QString& path, qint64 size)
{
    const QString full = systemWords(ENOSPC);
    QString failure;
    EXPECT_FALSE(save(path, QByteArray(size, 'x'), &failure));
    EXPECT_EQ(failure, full);
    GuardedSaveFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << file.errorString().toStdString();
    errno = 0;
    EXPECT_LT(file.write(QByteArray(size, 'x')), size);
    EXPECT_EQ(systemWords(errno), full);
    EXPECT_EQ(file.errorString(), full);
}

} // namespace

// A full card or share without unnamed files (FUSE here, as FAT sticks and
// network mounts are): the save's new file has a name there, which the
// clean-up after the failed write finds locked by the save itself; the
// writer still names the full disk.
TEST(SaveFailures, AFullDiskWithoutUnnamedFilesIsNamed)
{
    SmallDisk disk(256);
    if (!disk.isMounted())
        GTEST_SKIP() << disk.whyNotMounted().toStdString();
    BindMount card({}, disk.path());
    if (!card.isMounted())
        GTEST_SKIP() << card.whyNotMounted().toStdString();
    const QByteArray old("the old table\n");
    writeBytes(disk.path("table.csv"), old);
    // Less room than the writer's one write needs, so that the write takes
    // part of its bytes and then fails.
    writeBytes(disk.path("filler"), QByteArray(200 * 1024, 'f'));

    expectToldAsFull(card.path("table.csv"), 96 * 1024);
    EXPECT_EQ(bytesOf(card.path("table.csv")), old);
    EXPECT_EQ(entriesOf(card.path()), QStringList({"filler", "table.csv"}));
}

// A full stick whose driver answers the write with another error than "no
// space" (FAT in user space answers EPERM) but reports no room left is told
// as full, by the save layer, by a writer that names the failure by errno
// after its write, and by the PDF writer alike; the old file stays.
TEST(SaveFailures, AFullStickIsToldAsFullWhateverItsDriverAnswers)
{
    FatMount card;
    if (!card.isMounted())
        GTEST_SKIP() << card.whyNotMounted().toStdString();
    const QByteArray old("the old table\n");
    {
        QFile table(card.path("table.csv"));
        ASSERT_TRUE(table.open(QIODevice::WriteOnly) && table.write(old) == old.size() && table.flush());
        // Everything else the stick holds.
        QFile filler(card.path("filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(16 * 1024, 'f');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    struct statvfs stick;
    ASSERT_EQ(::statvfs(QFile::encodeName(card.path()).constData(), &stick), 0);
    ASSERT_EQ(stick.f_bfree, 0u);
    const QString full = systemWords(ENOSPC);
    expectToldAsFull(card.path("table.csv"), 64 * 1024);
    QString failure;
    EXPECT_FALSE(savePdf(card.path("report.pdf"), &failure));
    EXPECT_EQ(failure, full);
    EXPECT_EQ(bytesOf(card.path("table.csv")), old);
    EXPECT_EQ(entriesOf(card.path()), QStringList({"filler", "table.csv"}));
}

// A stick whose driver runs in user space (FAT) may take writes and a sync
// that it cannot hold once it is nearly full. At every fill level around the
// new content's size, in steps of the stick's clusters, a save reports
// "saved" only where the stick holds the whole new content; otherwise it
// tells the stick full and the old file is whole.
TEST(SaveFailures, ANearlyFullStickSavesOnlyWhatItHoldsWhole)
{
    FatMount card;
    if (!card.isMounted())
        GTEST_SKIP() << card.whyNotMounted().toStdString();
    const QByteArray old("the old table\n");
    QByteArray fresh;
    for (int row = 0; fresh.size() < 100000; ++row)
        fresh += "row " + QByteArray::number(row) + '\n';
    const auto put = [](const QString& path, const QByteArray& bytes) {
        QFile out(path);
        return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.flush();
    };
    constexpr qint64 kCluster = 2048;
    int saved = 0;
    int told = 0;
    for (qint64 level = -20; level <= 20; ++level) {
        SCOPED_TRACE(level);
        for (const QString& entry : entriesOf(card.path()))
            ASSERT_TRUE(QFile::remove(card.path(entry)));
        ASSERT_TRUE(put(card.path("table.csv"), old));
        struct statvfs stick;
        ASSERT_EQ(::statvfs(QFile::encodeName(card.path()).constData(), &stick), 0);
        const qint64 room = qint64(stick.f_bavail) * qint64(stick.f_bsize);
        ASSERT_TRUE(put(card.path("filler"), QByteArray(int(room - fresh.size() - level * kCluster), 'f')));
        QString failure;
        if (save(card.path("table.csv"), fresh, &failure)) {
            ++saved;
            EXPECT_EQ(bytesOf(card.path("table.csv")), fresh);
        } else {
            ++told;
            EXPECT_EQ(failure, systemWords(ENOSPC));
            EXPECT_EQ(bytesOf(card.path("table.csv")), old);
        }
        EXPECT_EQ(entriesOf(card.path()), QStringList({"filler", "table.csv"}));
    }
    // Both sides of the edge were met.
    EXPECT_GT(saved, 0);
    EXPECT_GT(told, 0);
}

// After the rename only the folder's sync makes the new name last. Where the
// medium fails it (a stick pulled at that instant), the save is no success
// and says what happened; a file system that syncs no folders fails no save.
TEST(SaveFailures, AFolderSyncThatFailsFailsTheSave)
{
    struct Case
    {
        int error;
        bool saved;
    };
    const Case cases[] = {{EIO, false}, {EINVAL, true}, {ENOTSUP, true}, {EOPNOTSUPP, true}, {ENOSYS, true}};
    QTemporaryDir dir;
    const QString table = dir.filePath("table.csv");
    for (const Case& c : cases) {
        SCOPED_TRACE(systemWords(c.error).toStdString());
        writeBytes(table, "old\n");
        writeBytes(dir.filePath("staged.csv"), "staged\n");
        const SaveFaults faults(c.error, 0);
        QString failure;
        EXPECT_EQ(save(table, "new\n", &failure), c.saved);
        QString moveFailure;
        EXPECT_EQ(moveIntoPlace(dir.filePath("staged.csv"), dir.filePath("moved.csv"), &moveFailure), c.saved);
        for (const QString& told : {failure, moveFailure}) {
            EXPECT_EQ(told, c.saved ? QString() : placedButNotSettled(systemWords(c.error)));
            if (!c.saved)
                EXPECT_EQ(told.split(QLatin1Char('\n')).last(), systemWords(c.error));
        }
        // The rename went before the sync either way.
        EXPECT_EQ(bytesOf(table), QByteArray("new\n"));
        EXPECT_EQ(entriesOf(dir.path()), QStringList({"moved.csv", "table.csv"}));
    }
}

// A file system that reports no blocks at all (a memory disk without a size,
// some user-space file systems) is not taken for full: a writer that keeps no
// cause of its own (the PDF printer, whose last write failed) gets the cause
// the file system gives.
TEST(SaveFailures, AFileSystemWithoutBlocksIsNeverFull)
{
    SmallDisk unbounded(0);
    if (!unbounded.isMounted())
        GTEST_SKIP() << unbounded.whyNotMounted().toStdString();
    struct statvfs disk;
    ASSERT_EQ(::statvfs(QFile::encodeName(unbounded.path()).constData(), &disk), 0);
    ASSERT_EQ(disk.f_blocks, 0u);
    const UniqueFd folder(::open(QFile::encodeName(unbounded.path()).constData(), O_RDONLY | O_DIRECTORY));
    EXPECT_EQ(noRoomOrSizeLimitCause(folder.get(), WriteEnd::EndedShort), QString());

    for (const int error : {0, EIO}) {
        SCOPED_TRACE(error);
        const SaveFaults faults(0, error);
        PdfSaveFile pdf(unbounded.path("report.pdf"));
        ASSERT_TRUE(pdf.open()) << pdf.errorString().toStdString();
        QFile printer(pdf.partialFileName());
        ASSERT_TRUE(printer.open(QIODevice::WriteOnly));
        ASSERT_EQ(printer.write(kWholePdf.left(20)), 20);
        printer.close();
        EXPECT_FALSE(pdf.commit(false));
        EXPECT_EQ(pdf.errorString(), error == 0 ? notWrittenWhole() : systemWords(error));
        EXPECT_EQ(entriesOf(unbounded.path()), QStringList());
    }
}

// A share or stick that went away, during a save or before it, is told as
// gone, the system's words below.
TEST(SaveFailures, AMediumThatWentIsToldAsGone)
{
    const QStringList gone({mediumGone(), systemWords(ENOTCONN)});
    for (const bool during : {true, false}) {
        SCOPED_TRACE(during ? "during the save" : "before it");
        BindMount share({});
        if (!share.isMounted())
            GTEST_SKIP() << share.whyNotMounted().toStdString();
        writeBytes(share.path("table.csv"), "old\n");
        GuardedSaveFile file(share.path("table.csv"));
        if (during) {
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_TRUE(writeToSaveFile(file, "1,2,3\n"));
        }
        ASSERT_TRUE(endProgramOf(share));
        EXPECT_FALSE(during ? commitSaveFile(file) : file.open(QIODevice::WriteOnly));
        EXPECT_EQ(saveFileFailure(file).split(QLatin1Char('\n')), gone);
    }
}

// FAT and exFAT drivers, and mounts that deny mode changes, answer a mode
// change with EPERM; a save whose new file cannot take the old one's mode
// still replaces it.
TEST(SaveFailures, AFileSystemThatRefusesModesFailsNoSave)
{
    ModeDenyingMount mount;
    if (!mount.isMounted())
        GTEST_SKIP() << mount.whyNotMounted().toStdString();
    const QString csv = mount.path("table.csv");
    const QString pdf = mount.path("report.pdf");
    const QString xml = mount.path("Application.xml");
    writeBytes(mount.source("table.csv"), "old\n", 0644);
    writeBytes(mount.source("report.pdf"), "%PDF-1.4 old\n", 0644);
    writeBytes(mount.source("Application.xml"), "<old/>", 0644);

    QString failure;
    EXPECT_TRUE(save(csv, "1,2,3\n", &failure)) << failure.toStdString();
    EXPECT_EQ(bytesOf(csv), QByteArray("1,2,3\n"));
    EXPECT_TRUE(savePdf(pdf, &failure)) << failure.toStdString();
    EXPECT_EQ(bytesOf(pdf), kWholePdf);
    QDomDocument document;
    document.appendChild(document.createElement(QStringLiteral("Applications")));
    EXPECT_TRUE(saveDataXmlFile(document, xml));
    EXPECT_TRUE(bytesOf(xml).contains("<Applications/>"));
    EXPECT_EQ(entriesOf(mount.path()), QStringList({"Application.xml", "report.pdf", "table.csv"}));
}

namespace {

constexpr gid_t kLabGroup = SharedFolder::kLabGroup;
constexpr char kGroupSceneVariable[] = "LUMISTO_TEST_GROUP_SCENE";

// Files in the lab's folder that the saving user replaces, as they were, the
// umask of the save and the mode the writer asks for (0: none). Each keeps
// its group and mode, whoever saves: a mode asked for is a new file's alone.
struct ReplacedFile
{
    const char* what;
    const char* name;
    uid_t owner;
    gid_t group;
    mode_t mode;
    mode_t umask;
    mode_t asked;
};

const ReplacedFile kReplacedFiles[] = {
    {"the lab's shared standards", "standards.csv", SharedFolder::kOtherUser, kLabGroup, 0664, 022, 0},
    {"another user's file, whatever the umask", "open.csv", SharedFolder::kOtherUser, kLabGroup, 0660, 077, 0},
    {"the user's own file, whatever the umask", "own.csv", SharedFolder::kSavingUser, kLabGroup, 0660, 077, 0},
    {"another user's file of a group the user is not in", "other.csv", SharedFolder::kOtherUser,
     SharedFolder::kOtherUser, 0666, 022, 0},
    {"the user's own file of a group the user is not in", "kept.csv", SharedFolder::kSavingUser,
     SharedFolder::kOtherUser, 0640, 022, 0},
    {"a data file over another user's file", "data.xml", SharedFolder::kOtherUser, kLabGroup, 0660, 022, 0664},
    {"a data file over the user's own file of a group the user is not in", "mine.xml", SharedFolder::kSavingUser,
     SharedFolder::kOtherUser, 0640, 022, 0664},
};

// In a helper process: from here on the process is the saving user, a member
// of the lab's group.
bool becomeLabMember()
{
    const gid_t groups[] = {kLabGroup};
    return ::setgroups(1, groups) == 0 && ::setgid(SharedFolder::kSavingUser) == 0
        && ::setuid(SharedFolder::kSavingUser) == 0;
}

} // namespace

// The helper half of the test below: the saving user, a member of the lab.
TEST(SaveFailuresHelper, SavesIntoTheLabsFolders)
{
    const QString base = qEnvironmentVariable(kGroupSceneVariable);
    if (base.isEmpty())
        GTEST_SKIP() << "runs only as the helper of SaveFailures.ALabsFolderKeepsItsFilesAndTheirGroup";
    ASSERT_TRUE(becomeLabMember());
    const SharedFolderPaths scene(base);
    QString failure;
    // A colleague's file in the lab's sticky folder that the lab may write is
    // written into (it stays the colleague's), as the kernel lets a member
    // write it: no rename replaces it.
    EXPECT_TRUE(save(scene.base() + "/sticky/colleague.csv", "mine\n", &failure)) << failure.toStdString();
    for (const ReplacedFile& file : kReplacedFiles) {
        const mode_t mask = ::umask(file.umask);
        EXPECT_TRUE(save(scene.base() + "/lab/" + file.name, "new\n", &failure, file.asked))
            << file.what << ": " << failure.toStdString();
        ::umask(mask);
    }
}

// A colleague's file in the lab's sticky folder stays the colleague's, with
// the member's content; the lab's files keep their owner, group and mode
// whoever saves them.
TEST(SaveFailures, ALabsFolderKeepsItsFilesAndTheirGroup)
{
    if (!SharedFolder::canActAsOtherUsers())
        GTEST_SKIP() << "acting as another user takes the superuser";
    SharedFolder scene;
    const QString sticky = scene.base() + "/sticky";
    const QString lab = scene.base() + "/lab";
    for (const QString& folder : {sticky, lab}) {
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), SharedFolder::kFolderOwner, kLabGroup), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), folder == sticky ? 01775 : 0775), 0);
    }
    writeBytes(sticky + "/colleague.csv", "theirs\n", 0664);
    ASSERT_EQ(::chown(QFile::encodeName(sticky + "/colleague.csv").constData(), SharedFolder::kOtherUser, kLabGroup),
              0);
    for (const ReplacedFile& file : kReplacedFiles) {
        writeBytes(lab + "/" + file.name, "old\n", file.mode);
        ASSERT_EQ(::chown(QFile::encodeName(lab + "/" + file.name).constData(), file.owner, file.group), 0);
    }

    const HelperRun run =
        runHelperTest("SaveFailuresHelper.SavesIntoTheLabsFolders", {{QLatin1String(kGroupSceneVariable), scene.base()}});
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();

    EXPECT_EQ(bytesOf(sticky + "/colleague.csv"), QByteArray("mine\n"));
    EXPECT_EQ(entriesOf(sticky), QStringList("colleague.csv"));
    for (const ReplacedFile& file : kReplacedFiles) {
        SCOPED_TRACE(file.what);
        const QString path = lab + "/" + file.name;
        struct stat after;
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
        EXPECT_EQ(bytesOf(path), QByteArray("new\n"));
        EXPECT_EQ(after.st_uid, file.owner);
        EXPECT_EQ(groupOf(path), file.group);
        EXPECT_EQ(modeOf(path), file.mode);
    }
}

namespace {

constexpr char kKilledSaveVariable[] = "LUMISTO_TEST_KILLED_FULL_SAVE";

} // namespace

// The helper half of the test below: a save killed after it wrote most of a disk.
TEST(SaveFailuresHelper, IsKilledWhileItWrites)
{
    const QString target = qEnvironmentVariable(kKilledSaveVariable);
    if (target.isEmpty())
        GTEST_SKIP() << "runs only as the helper of SaveFailures.ALeftoverNeverBlocksASave";
    GuardedSaveFile file(target);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << file.errorString().toStdString();
    ASSERT_TRUE(writeToSaveFile(file, QByteArray(2500 * 1024, 'k')));
    ASSERT_TRUE(file.flush());
    ::raise(SIGKILL);
}

// On a disk without unnamed files, a save killed while it writes leaves its
// new file behind. A save that needs the room right after takes it away; a
// new file that a live save still holds stays.
TEST(SaveFailures, ALeftoverNeverBlocksASave)
{
    SmallDisk disk(4096);
    if (!disk.isMounted())
        GTEST_SKIP() << disk.whyNotMounted().toStdString();
    BindMount card({}, disk.path());
    if (!card.isMounted())
        GTEST_SKIP() << card.whyNotMounted().toStdString();
    const HelperRun run = runHelperTest("SaveFailuresHelper.IsKilledWhileItWrites",
                                        {{QLatin1String(kKilledSaveVariable), card.path("killed.tif")}});
    ASSERT_TRUE(run.crashed) << run.output.toStdString();
    ASSERT_EQ(entriesOf(card.path()).size(), 1) << "the killed save's new file";

    // A live save holds its new file while a second one needs the room.
    GuardedSaveFile live(card.path("live.csv"));
    ASSERT_TRUE(live.open(QIODevice::WriteOnly));
    ASSERT_TRUE(writeToSaveFile(live, QByteArray(512 * 1024, 'l')));
    ASSERT_TRUE(live.flush());

    QString failure;
    EXPECT_TRUE(save(card.path("table.tif"), QByteArray(2500 * 1024, 't'), &failure)) << failure.toStdString();
    EXPECT_EQ(bytesOf(card.path("table.tif")).size(), 2500 * 1024);
    ASSERT_TRUE(commitSaveFile(live)) << live.errorString().toStdString();
    EXPECT_EQ(bytesOf(card.path("live.csv")), QByteArray(512 * 1024, 'l'));
    EXPECT_EQ(entriesOf(card.path()), QStringList({"live.csv", "table.tif"}));
}

namespace {

constexpr char kModeRaceVariable[] = "LUMISTO_TEST_MODE_RACE";
constexpr int kRaceSaves = 1500;

// Another member of the lab who, each time a file is renamed into place in the
// lab's folder, puts a link to the saver's private file there instead. The
// thread acts with the other user's file-system identity and the lab's group.
class LinkSwapper
{
public:
    LinkSwapper(const QString& folder, const QStringList& names, const QString& target)
    {
        for (const QString& name : names)
            mNames.append(QFile::encodeName(name));
        mFolder = QFile::encodeName(folder);
        mTarget = QFile::encodeName(target);
        mWatch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ::inotify_add_watch(mWatch, mFolder.constData(), IN_MOVED_TO | IN_CREATE);
        mThread = std::thread([this] { run(); });
    }
    ~LinkSwapper()
    {
        mStop = true;
        mThread.join();
        ::close(mWatch);
    }
    int swapped() const { return mSwapped.load(); }

private:
    void run()
    {
        ::syscall(SYS_setfsuid, SharedFolder::kOtherUser);
        ::syscall(SYS_setfsgid, kLabGroup);
        alignas(struct inotify_event) char buffer[4096];
        while (!mStop.load()) {
            struct pollfd ready = {mWatch, POLLIN, 0};
            if (::poll(&ready, 1, 20) <= 0)
                continue;
            const ssize_t length = ::read(mWatch, buffer, sizeof buffer);
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
                at += ssize_t(sizeof(struct inotify_event) + event->len);
                if (!event->len || !mNames.contains(QByteArray(event->name)))
                    continue;
                const QByteArray path = mFolder + '/' + event->name;
                struct stat st;
                if (::lstat(path.constData(), &st) != 0 || S_ISLNK(st.st_mode))
                    continue;
                ::unlink(path.constData());
                if (::symlink(mTarget.constData(), path.constData()) == 0)
                    ++mSwapped;
            }
        }
    }

    QByteArray mFolder;
    QByteArray mTarget;
    QList<QByteArray> mNames;
    int mWatch = -1;
    std::atomic<bool> mStop{false};
    std::atomic<int> mSwapped{0};
    std::thread mThread;
};

} // namespace

// The helper half of the test below: the saving user saves again and again
// into the lab's folder; every save must either land or be refused.
TEST(SaveFailuresHelper, SavesAgainAndAgainIntoTheLabsFolder)
{
    const QString base = qEnvironmentVariable(kModeRaceVariable);
    if (base.isEmpty())
        GTEST_SKIP() << "runs only as the helper of SaveFailures.NoModeIsSetThroughALinkAfterTheSave";
    ASSERT_TRUE(becomeLabMember());
    QDomDocument document;
    document.appendChild(document.createElement(QStringLiteral("Applications")));
    StandardsManager manager;
    Standard standard(L"Lab ladder", 0, 0);
    int landed = 0;
    for (int i = 0; i < kRaceSaves; ++i) {
        landed += saveDataXmlFile(document, base + "/data/Standards/Applications.xml") ? 1 : 0;
        try {
            manager.saveStandard(standard);
            ++landed;
        } catch (const OstrelNative::Exception&) {
            // Refused: the name was the other user's link to a file the saver may not write.
        }
    }
    EXPECT_GT(landed, 0);
}

// In a lab's group folder another member swaps a link to the saver's private
// files in at the name right after every save. The files behind the link keep
// their modes and bytes: nothing gives a mode by name once a file is in place.
TEST(SaveFailures, NoModeIsSetThroughALinkAfterTheSave)
{
    if (!SharedFolder::canActAsOtherUsers())
        GTEST_SKIP() << "acting as another user takes the superuser";
    SharedFolder scene(SharedFolder::kSavingUser);
    const QString data = scene.base() + "/data";
    const QString folder = data + "/Standards";
    scene.makeFolder(data, SharedFolder::kFolderOwner, 0755);
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), SharedFolder::kFolderOwner, kLabGroup), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 02775), 0);
    scene.putFile(scene.home("secret"), "private\n", 0400);
    scene.putFile(scene.home("tool.sh"), "#!/bin/sh\n", 0500);

    for (const char* target : {"secret", "tool.sh"}) {
        SCOPED_TRACE(target);
        const mode_t before = modeOf(scene.home(target));
        {
            LinkSwapper swapper(folder, {"Applications.xml", "Lab ladder.std"}, scene.home(target));
            const HelperRun run = runHelperTest("SaveFailuresHelper.SavesAgainAndAgainIntoTheLabsFolder",
                                                {{QLatin1String(kModeRaceVariable), scene.base()},
                                                 {QStringLiteral("LUMISTO_DATA_DIR"), data},
                                                 {QStringLiteral("HOME"), scene.home()}});
            EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
            EXPECT_GT(swapper.swapped(), 0);
        }
        EXPECT_EQ(modeOf(scene.home(target)), before);
        EXPECT_EQ(bytesOf(scene.home(target)), QByteArray(target == QByteArray("secret") ? "private\n" : "#!/bin/sh\n"));
        for (const QString& name : entriesOf(folder))
            ::unlink(QFile::encodeName(folder + "/" + name).constData());
    }
}
