// Where a save writes: links are followed as the kernel follows them for a
// plain write, so a link another user put in a shared folder never sends a
// save to a file of the user's choosing, and nothing is written for it.
#include "settings/FKSettings.h"
#include "saving/GuardedSaveFile.h"
#include "saving/SafeAppend.h"
#include "settings/Settings.h"
#include "output/PdfSaveFile.h"

#include "HelperTest.h"
#include "SharedFolder.h"
#include "TemporaryHome.h"
#include "TestAccounts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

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

// Where the resolver says a save of path writes, or empty with the refusal.
QString destinationOf(const QString& path, QString* refusal)
{
    const SaveName name = resolveSaveName(path);
    if (refusal)
        *refusal = name.refusal;
    return name.outcome == SaveName::Outcome::Resolved ? name.path() : QString();
}

bool save(const QString& path, const QByteArray& bytes, QString* failure = nullptr)
{
    GuardedSaveFile file(path);
    const bool saved = file.open(QIODevice::WriteOnly) && writeToSaveFile(file, bytes) && commitSaveFile(file);
    if (failure)
        *failure = saved ? QString() : saveFileFailure(file);
    return saved;
}

} // namespace

TEST(SaveDestination, ALinkIsFollowedExactlyWhereItIsSafeToFollow)
{
    constexpr uid_t saver = 1000;
    constexpr uid_t owner = 2000;
    constexpr uid_t other = 1001;
    constexpr uid_t root = 0;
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
        {"another user's link in a world-writable folder that is not sticky", other, 0777, false},
        {"the folder owner's link there", owner, 0777, false},
        {"the saving user's own link there", saver, 0777, true},
        {"the superuser's link there", root, 0777, true},
        {"another user's link in a sticky group folder", other, 01775, true},
        {"another user's link in a group folder", other, 0775, true},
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
    // Links to the user's own folder: one of another user's, one of the user's.
    SharedFolder::putLink(scene.shared("proj"), scene.home(), SharedFolder::kOtherUser);
    SharedFolder::putLink(scene.shared("myproj"), scene.home(), ::geteuid());

    struct Case
    {
        QString saved;
        QString refusal;  // the words the save stops with; empty when it goes ahead
        QString written;
    };
    const Case cases[] = {
        {planted, SharedFolder::refusal(planted), {}},
        {scene.shared("new.txt"), SharedFolder::refusal(scene.shared("new.txt")), {}},
        {scene.home("via.txt"), SharedFolder::refusal(planted), {}},
        {scene.shared("mine.txt"), {}, scene.home("thesis.txt")},
        // The kernel would follow the folder owner's link, but its owner could
        // not have saved among the user's files.
        {scene.shared("owners.txt"), SharedFolder::outOfReachRefusal(scene.shared("owners.txt")), {}},
        {scene.base() + "/open/other.txt", SharedFolder::refusal(scene.base() + "/open/other.txt"), {}},
        {scene.shared("proj") + "/thesis.txt", SharedFolder::refusal(scene.shared("proj")), {}},
        {scene.shared("proj") + "/report.csv", SharedFolder::refusal(scene.shared("proj")), {}},
        {scene.shared("myproj") + "/report.csv", {}, scene.home("report.csv")},
        {scene.shared("plain.txt"), {}, scene.shared("plain.txt")},
    };
    const QStringList sharedBefore = entriesOf(scene.shared());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved.toStdString());
        QString refusal;
        const QString destination = destinationOf(c.saved, &refusal);
        EXPECT_EQ(destination, c.written);
        EXPECT_EQ(refusal, c.refusal);
        if (c.refusal.isEmpty())
            continue;
        GuardedSaveFile file(c.saved);
        EXPECT_FALSE(file.open(QIODevice::WriteOnly));
        EXPECT_FALSE(file.isOpen());
        EXPECT_EQ(file.errorString(), c.refusal);
        EXPECT_EQ(saveFileFailure(file), c.refusal);
        EXPECT_EQ(bytesOf(scene.home("thesis.txt")), thesis);
        EXPECT_EQ(entriesOf(scene.home()), QStringList({"thesis.txt", "via.txt"}));
        EXPECT_EQ(entriesOf(scene.base() + "/open"), QStringList("other.txt"));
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

namespace {

constexpr char kColleagueSceneVariable[] = "LUMISTO_TEST_COLLEAGUE_SCENE";

// A scene of a lab's machine: the saving user's home; the lab's group folder
// (its data root) with a folder of runs; a sticky folder that another user
// made for themselves; and a shared sticky folder in which that user made a
// folder of their own. The other user is the saving user's colleague in the
// lab.
struct ColleagueScene : SharedFolderPaths
{
    using SharedFolderPaths::SharedFolderPaths;
    QString lab(const QString& name = QString()) const { return in(QStringLiteral("lab"), name); }
    QString theirs(const QString& name = QString()) const { return in(QStringLiteral("theirs"), name); }

private:
    QString in(const QString& folder, const QString& name) const
    {
        const QString path = base() + QLatin1Char('/') + folder;
        return name.isEmpty() ? path : path + QLatin1Char('/') + name;
    }
};

struct ColleagueCase
{
    const char* what;
    QString saved;
    QString refusal;  // empty when the save goes ahead
    QString written;  // where the bytes land when it does
};

std::vector<ColleagueCase> colleagueCases(const ColleagueScene& scene)
{
    const auto outOfReach = SharedFolder::outOfReachRefusal;
    return {
        {"a colleague's link in the lab's data root to the user's shell start-up file", scene.lab("Lumisto.ini"),
         outOfReach(scene.lab("Lumisto.ini")), {}},
        {"a colleague's link in a sticky folder of their own to the user's thesis", scene.theirs("results.csv"),
         outOfReach(scene.theirs("results.csv")), {}},
        {"a colleague's link in their own folder inside a shared one to the user's thesis",
         scene.shared("report/out.csv"), outOfReach(scene.shared("report/out.csv")), {}},
        {"a colleague's folder link to the user's home", scene.lab("proj/report.csv"), outOfReach(scene.lab("proj")),
         {}},
        {"the user's own link to a colleague's link to the user's files", scene.home("via.csv"),
         outOfReach(scene.lab("Lumisto.ini")), {}},
        {"a colleague's link over the user's file in a shared sticky folder", scene.lab("steal.csv"),
         outOfReach(scene.lab("steal.csv")), {}},
        {"a colleague's link into a folder open to all inside the user's private folder", scene.lab("results.csv"),
         outOfReach(scene.lab("results.csv")), {}},
        {"a colleague's link to a file of the lab that both may write", scene.lab("current.csv"), {},
         scene.lab("runs/shared.csv")},
        {"a colleague's link to a new name in a shared sticky folder", scene.lab("drop.csv"), {},
         scene.shared("drop.csv")},
        {"the user's own link to the user's notes", scene.lab("mine.csv"), {}, scene.home("notes.txt")},
        {"the superuser's link into the user's home", scene.lab("roots.csv"), {}, scene.home("roots.txt")},
    };
}

} // namespace

// The helper half of the test below: the saving user, a member of the lab,
// saves to every name of the table.
TEST(SaveDestinationHelper, SavesThroughColleaguesLinks)
{
    const QString base = qEnvironmentVariable(kColleagueSceneVariable);
    if (base.isEmpty())
        GTEST_SKIP() << "runs only as the helper of SaveDestination.AColleaguesLinkLeadsOnlyWhereTheColleagueCouldSave";
    // The colleague's groups are looked up in the user database.
    const TestAccounts accounts(
        {{"lumisto-saver", SharedFolder::kSavingUser, SharedFolder::kSavingUser},
         {"lumisto-colleague", SharedFolder::kOtherUser, SharedFolder::kOtherUser},
         {"lumisto-owner", SharedFolder::kFolderOwner, SharedFolder::kFolderOwner}},
        {{"lumisto-lab", SharedFolder::kLabGroup, "lumisto-saver,lumisto-colleague,lumisto-owner"}});
    ASSERT_TRUE(accounts.areShown()) << accounts.whyNotShown().toStdString();
    ASSERT_TRUE(SharedFolder::becomeSavingUser({SharedFolder::kLabGroup}));
    const ColleagueScene scene(base);
    for (const ColleagueCase& c : colleagueCases(scene)) {
        SCOPED_TRACE(c.what);
        QString refusal;
        EXPECT_EQ(destinationOf(c.saved, &refusal).toStdString(), c.written.toStdString());
        EXPECT_EQ(refusal.toStdString(), c.refusal.toStdString());
        const QByteArray bytes = QByteArray("saved by the user: ") + c.what + '\n';
        QString failure;
        EXPECT_EQ(save(c.saved, bytes, &failure), c.refusal.isEmpty());
        EXPECT_EQ(failure.toStdString(), c.refusal.toStdString());
        if (!c.written.isEmpty())
            EXPECT_EQ(bytesOf(c.written), bytes);
    }
}

// On a lab's machine a colleague's link leads a save only where the colleague
// could have made that save: never into the user's own files, though the
// kernel would follow every one of these links. The user's and the
// superuser's links, and a colleague's link to what both may write, lead the
// save as before.
TEST(SaveDestination, AColleaguesLinkLeadsOnlyWhereTheColleagueCouldSave)
{
    if (qEnvironmentVariableIsSet(kColleagueSceneVariable))
        GTEST_SKIP();
    if (!SharedFolder::canActAsOtherUsers())
        GTEST_SKIP() << "acting as two users takes the superuser";
    constexpr uid_t colleague = SharedFolder::kOtherUser;
    const SharedFolder folders(SharedFolder::kSavingUser);
    const ColleagueScene scene(folders.base());
    const QByteArray thesis("the only copy\n");
    const QByteArray startup("export PATH\n");
    folders.putFile(scene.home("thesis.txt"), thesis);
    folders.putFile(scene.home(".bashrc"), startup);
    folders.putFile(scene.home("notes.txt"), "old notes\n");
    folders.putFile(scene.shared("mine.csv"), thesis);
    folders.makeFolder(scene.home("private"), SharedFolder::kSavingUser, 0700);
    folders.makeFolder(scene.home("private/drop"), SharedFolder::kSavingUser, 0777);
    folders.putFile(scene.home("private/drop/results.csv"), thesis);
    const auto groupFolder = [&](const QString& path) {
        folders.makeFolder(path, SharedFolder::kFolderOwner, 0);
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), SharedFolder::kFolderOwner, SharedFolder::kLabGroup), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 02775), 0);
    };
    groupFolder(scene.lab());
    groupFolder(scene.lab("runs"));
    folders.putFile(scene.lab("runs/shared.csv"), "the lab's table\n", 0664);
    ASSERT_EQ(::chown(QFile::encodeName(scene.lab("runs/shared.csv")).constData(), SharedFolder::kFolderOwner,
                      SharedFolder::kLabGroup), 0);
    folders.makeFolder(scene.theirs(), colleague, 01777);
    folders.makeFolder(scene.shared("report"), colleague, 0755);

    SharedFolder::putLink(scene.lab("Lumisto.ini"), scene.home(".bashrc"), colleague);
    SharedFolder::putLink(scene.theirs("results.csv"), scene.home("thesis.txt"), colleague);
    SharedFolder::putLink(scene.shared("report/out.csv"), scene.home("thesis.txt"), colleague);
    SharedFolder::putLink(scene.lab("proj"), scene.home(), colleague);
    SharedFolder::putLink(scene.home("via.csv"), scene.lab("Lumisto.ini"), SharedFolder::kSavingUser);
    SharedFolder::putLink(scene.lab("steal.csv"), scene.shared("mine.csv"), colleague);
    SharedFolder::putLink(scene.lab("results.csv"), scene.home("private/drop/results.csv"), colleague);
    SharedFolder::putLink(scene.lab("current.csv"), scene.lab("runs/shared.csv"), colleague);
    SharedFolder::putLink(scene.lab("drop.csv"), scene.shared("drop.csv"), colleague);
    SharedFolder::putLink(scene.lab("mine.csv"), scene.home("notes.txt"), SharedFolder::kSavingUser);
    SharedFolder::putLink(scene.lab("roots.csv"), scene.home("roots.txt"), 0);

    const HelperRun run = runHelperTest("SaveDestinationHelper.SavesThroughColleaguesLinks",
                                        {{QLatin1String(kColleagueSceneVariable), scene.base()}});
    EXPECT_EQ(run.exitCode, 0) << run.output.constData();

    EXPECT_EQ(bytesOf(scene.home("thesis.txt")), thesis);
    EXPECT_EQ(bytesOf(scene.home(".bashrc")), startup);
    EXPECT_EQ(bytesOf(scene.shared("mine.csv")), thesis);
    EXPECT_EQ(bytesOf(scene.home("private/drop/results.csv")), thesis);
    EXPECT_EQ(entriesOf(scene.home()),
              QStringList({".bashrc", "notes.txt", "private", "roots.txt", "thesis.txt", "via.csv"}));
    EXPECT_EQ(entriesOf(scene.home("private/drop")), QStringList("results.csv"));
    EXPECT_EQ(entriesOf(scene.theirs()), QStringList("results.csv"));
    EXPECT_EQ(entriesOf(scene.shared("report")), QStringList("out.csv"));
    for (const QString& link : {scene.lab("Lumisto.ini"), scene.lab("proj"), scene.lab("current.csv"),
                                scene.lab("mine.csv"), scene.theirs("results.csv")})
        EXPECT_TRUE(QFileInfo(link).isSymLink()) << link.toStdString();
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

namespace {

// Where the kernel writes a plain write of path (opening it without creating
// it), or its error.
QString kernelWrites(const QString& path, int* error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
    *error = fd < 0 ? errno : 0;
    if (fd < 0)
        return QString();
    const QString written = QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(fd));
    ::close(fd);
    return written;
}

void link(const QString& path, const QByteArray& text)
{
    ASSERT_EQ(::symlink(text.constData(), QFile::encodeName(path).constData()), 0) << path.toStdString();
}

} // namespace

// Names are resolved on the folders that really hold their links, as the
// kernel resolves them: ".." climbs from where a link lies, not from where its
// name was spelled, and a loop or a chain longer than the system follows is
// refused with nothing changed.
TEST(SaveDestination, NamesLeadWhereAPlainWriteOfTheKernelGoes)
{
    QTemporaryDir dir;
    const QDir base(dir.path());
    for (const char* folder : {"data/proj", "data/archive", "archive", "sub", "made"})
        ASSERT_TRUE(base.mkpath(folder));
    const QByteArray old("old\n");
    for (const char* file : {"data/archive/t.csv", "archive/t.csv", "sub/r.csv", "sub/a.csv", "c3.csv", "end.csv"}) {
        QFile out(base.filePath(file));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(old);
    }
    // The user's documents folder is a link to a project folder elsewhere.
    link(base.filePath("docs"), QFile::encodeName(base.filePath("data/proj")));
    link(base.filePath("data/proj/t.csv"), "../archive/t.csv");
    link(base.filePath("rel.csv"), "sub/r.csv");
    link(base.filePath("abs.csv"), QFile::encodeName(base.filePath("sub/a.csv")));
    link(base.filePath("c1.csv"), "c2.csv");
    link(base.filePath("c2.csv"), "./sub/../c3.csv");
    link(base.filePath("dangling.csv"), "made/new.csv");
    link(base.filePath("a.csv"), "b.csv");
    link(base.filePath("b.csv"), "a.csv");
    // Chains of 40 links, as many as the kernel follows, and of 41.
    for (int i = 1; i <= 40; ++i)
        link(base.filePath(QStringLiteral("l%1").arg(i)), QStringLiteral("l%1").arg(i + 1).toLatin1());
    link(base.filePath("l41"), "end.csv");
    // Chains of file links whose every text goes through three folder links:
    // ten of them take 40 links in all (as many as the kernel follows), twenty take 80.
    link(base.filePath("da"), ".");
    link(base.filePath("db"), ".");
    link(base.filePath("dc"), ".");
    for (int i = 1; i <= 20; ++i)
        link(base.filePath(QStringLiteral("f%1").arg(i)), QStringLiteral("da/db/dc/f%1").arg(i + 1).toLatin1());
    link(base.filePath("f21"), "da/db/dc/end.csv");
    // Folders that lead round to each other.
    link(base.filePath("fa"), "fb/sub");
    link(base.filePath("fb"), "fa");

    struct Case
    {
        const char* saved;
        const char* written; // null when the save is refused
    };
    const Case cases[] = {
        {"docs/t.csv", "data/archive/t.csv"},
        {"rel.csv", "sub/r.csv"},
        {"abs.csv", "sub/a.csv"},
        {"c1.csv", "c3.csv"},
        {"dangling.csv", "made/new.csv"},
        {"l2", "end.csv"},
        {"a.csv", nullptr},
        {"l1", nullptr},
        {"f12", "end.csv"},
        {"f1", nullptr},
        {"fa/t.csv", nullptr},
    };
    for (const Case& c : cases) {
        const QString saved = base.filePath(c.saved);
        SCOPED_TRACE(c.saved);
        const bool wasLink = QFileInfo(saved).isSymLink();
        QString failure;
        const QByteArray bytes = QByteArray("saved as ") + c.saved + '\n';
        const bool written = save(saved, bytes, &failure);
        int kernelError = 0;
        const QString kernel = kernelWrites(saved, &kernelError);
        if (c.written) {
            EXPECT_TRUE(written) << failure.toStdString();
            EXPECT_EQ(bytesOf(base.filePath(c.written)), bytes);
            EXPECT_EQ(destinationOf(saved, nullptr), base.filePath(c.written));
            EXPECT_EQ(kernel, base.filePath(c.written));
        } else {
            EXPECT_FALSE(written);
            EXPECT_EQ(kernelError, ELOOP);
            QString refusal;
            EXPECT_EQ(destinationOf(saved, &refusal), QString());
            EXPECT_EQ(refusal, failure);
            EXPECT_TRUE(failure.startsWith(saved + " leads round a loop of links")) << failure.toStdString();
        }
        EXPECT_EQ(QFileInfo(saved).isSymLink(), wasLink);
    }
    // What a text-cleaned name would have reached, and the ends of the
    // refused chains, are untouched.
    EXPECT_EQ(bytesOf(base.filePath("archive/t.csv")), old);
    EXPECT_EQ(bytesOf(base.filePath("end.csv")), QByteArray("saved as f12\n"));
    EXPECT_EQ(entriesOf(base.filePath("archive")), QStringList("t.csv"));
    for (const char* name : {"a.csv", "b.csv", "l1", "f1", "fa"})
        EXPECT_TRUE(QFileInfo(base.filePath(name)).isSymLink()) << name;
}

namespace {

// Another user who, in a loop, puts a link at a name in a shared folder and
// takes it away again. The thread acts with the other user's file-system
// identity, which the kernel keeps per thread.
class LinkPlanter
{
public:
    LinkPlanter(const QString& link, const QByteArray& target) : mLink(QFile::encodeName(link)), mTarget(target)
    {
        mThread = std::thread([this] {
            ::syscall(SYS_setfsuid, SharedFolder::kOtherUser);
            ::syscall(SYS_setfsgid, SharedFolder::kOtherUser);
            while (!mStop.load()) {
                if (::symlink(mTarget.constData(), mLink.constData()) == 0)
                    ++mPlanted;
                ::unlink(mLink.constData());
            }
        });
    }
    ~LinkPlanter() { stop(); }
    void stop()
    {
        mStop = true;
        if (mThread.joinable())
            mThread.join();
    }
    int planted() const { return mPlanted.load(); }

private:
    QByteArray mLink;
    QByteArray mTarget;
    std::atomic<bool> mStop{false};
    std::atomic<int> mPlanted{0};
    std::thread mThread;
};

// A PDF that the PDF save takes for whole: its trailer leads to its table.
const QByteArray kWholePdf("%PDF-1.4\nxref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 1 >>\nstartxref\n9\n%%EOF\n");

} // namespace

// While a scientist saves again and again to a new name in a shared folder,
// another user keeps putting a link at that name to another file of the
// scientist's in the same folder and taking it away. No save ever reaches
// that file: each one lands at the name or is refused.
TEST(SaveDestination, ALinkPlantedForAnInstantNeverRedirectsASave)
{
    if (!SharedFolder::canActAsOtherUsers())
        GTEST_SKIP() << "acting as another user takes the superuser";
    SharedFolder scene;
    const QByteArray precious("the only copy\n");
    scene.putFile(scene.shared("precious.txt"), precious);
    constexpr int kSaves = 3000;

    struct Saver
    {
        const char* name;
        std::function<bool(const QString&)> save;
    };
    const Saver savers[] = {
        {"new.csv", [](const QString& path) { return save(path, "1,2,3\n"); }},
        {"new.pdf",
         [](const QString& path) {
             PdfSaveFile pdf(path);
             if (!pdf.open())
                 return false;
             QFile printer(pdf.partialFileName());
             const bool printed = printer.open(QIODevice::WriteOnly) && printer.write(kWholePdf) == kWholePdf.size()
                 && printer.flush();
             printer.close();
             return pdf.commit(printed);
         }},
    };
    for (const Saver& saver : savers) {
        SCOPED_TRACE(saver.name);
        const QString saved = scene.shared(saver.name);
        int landed = 0;
        LinkPlanter planter(saved, "precious.txt");
        for (int i = 0; i < kSaves; ++i) {
            if (saver.save(saved)) {
                ++landed;
                struct stat st;
                ASSERT_EQ(::lstat(QFile::encodeName(saved).constData(), &st), 0);
                ASSERT_TRUE(S_ISREG(st.st_mode));
                ::unlink(QFile::encodeName(saved).constData());
            }
            ASSERT_EQ(bytesOf(scene.shared("precious.txt")), precious) << "after save " << i;
        }
        planter.stop();
        EXPECT_GT(landed, 0);
        EXPECT_GT(planter.planted(), 0);
        ::unlink(QFile::encodeName(saved).constData());
        EXPECT_EQ(entriesOf(scene.shared()), QStringList("precious.txt"));
    }
}

// Another user keeps putting a link to the scientist's documents at a folder
// name on the way to the save, in a shared folder, and taking it away. No
// save ever lands among the documents: each one finds no folder or is refused.
TEST(SaveDestination, AFolderLinkPlantedForAnInstantNeverRedirectsASave)
{
    if (!SharedFolder::canActAsOtherUsers())
        GTEST_SKIP() << "acting as another user takes the superuser";
    SharedFolder scene;
    const QByteArray thesis("the only copy\n");
    scene.putFile(scene.home("report.csv"), thesis);
    LinkPlanter planter(scene.shared("proj"), QFile::encodeName(scene.home()));
    int refused = 0;
    for (int i = 0; i < 2000; ++i) {
        QString failure;
        ASSERT_FALSE(save(scene.shared("proj") + "/report.csv", "1,2,3\n", &failure));
        refused += failure == SharedFolder::refusal(scene.shared("proj")) ? 1 : 0;
        ASSERT_EQ(bytesOf(scene.home("report.csv")), thesis) << "after save " << i;
    }
    planter.stop();
    EXPECT_GT(planter.planted(), 0);
    EXPECT_GT(refused, 0);
    EXPECT_EQ(entriesOf(scene.home()), QStringList("report.csv"));
}

// The machine-wide settings file in a shared data folder, or in a lab's group
// data root, is refused the same way as every other save.
TEST(SaveDestination, ASettingsFileThatIsAnotherUsersLinkInASharedFolderIsNotWritten)
{
    if (!SharedFolder::canActAsOtherUsers())
        GTEST_SKIP() << "giving links to other users takes the superuser";
    struct Root
    {
        const char* what;
        gid_t group;
        mode_t mode;
    };
    const Root roots[] = {
        {"a shared scratch folder", SharedFolder::kFolderOwner, 01777},
        {"a lab's group data root", SharedFolder::kLabGroup, 02775},
    };
    int imager = 2;
    for (const Root& root : roots) {
        SCOPED_TRACE(root.what);
        TemporaryHome home;
        SharedFolder scene;
        const QByteArray thesis("the only copy\n");
        scene.putFile(scene.home("thesis.txt"), thesis);
        const QString settings = scene.base() + "/data/Varnel";
        scene.makeFolder(settings, SharedFolder::kFolderOwner, root.mode);
        ASSERT_EQ(::chown(QFile::encodeName(settings).constData(), SharedFolder::kFolderOwner, root.group), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(settings).constData(), root.mode), 0);
        const QString machineIni = settings + "/Lumisto.ini";
        SharedFolder::putLink(machineIni, scene.home("thesis.txt"), SharedFolder::kOtherUser);
        qputenv("LUMISTO_DATA_DIR", QFile::encodeName(scene.base() + "/data"));
        QStringList reported;
        Settings::setWriteFailureReporter([&](const QString& message) { reported.append(message); });

        FKSettings().setDefaultImager(imager++);
        Settings::setWriteFailureReporter(nullptr);

        ASSERT_EQ(reported.size(), 1);
        EXPECT_TRUE(reported[0].contains(machineIni)) << reported[0].toStdString();
        EXPECT_EQ(bytesOf(scene.home("thesis.txt")), thesis);
        EXPECT_EQ(entriesOf(scene.home()), QStringList("thesis.txt"));
        EXPECT_TRUE(QFileInfo(machineIni).isSymLink());
    }
}

// Files staged beside their names go in place through names resolved as a
// save resolves them: another user's link is refused with nothing moved, and
// a staged file is never moved into another folder.
TEST(SaveDestination, AStagedFileGoesInPlaceOnlyWithinItsFolder)
{
    if (!SharedFolder::canActAsOtherUsers())
        GTEST_SKIP() << "giving links to other users takes the superuser";
    SharedFolder scene;
    const QByteArray thesis("the only copy\n");
    scene.putFile(scene.home("thesis.txt"), thesis);
    scene.putFile(scene.shared("flat.tif.part"), "new flat\n");
    scene.putFile(scene.shared("other.tif.part"), "other flat\n");
    SharedFolder::putLink(scene.shared("other.tif"), scene.home("thesis.txt"), SharedFolder::kOtherUser);
    SharedFolder::putLink(scene.shared("away"), scene.home(), ::geteuid());

    QString cause;
    EXPECT_TRUE(moveIntoPlace(scene.shared("flat.tif.part"), scene.shared("flat.tif"), &cause))
        << cause.toStdString();
    EXPECT_EQ(bytesOf(scene.shared("flat.tif")), QByteArray("new flat\n"));

    EXPECT_FALSE(moveIntoPlace(scene.shared("other.tif.part"), scene.shared("other.tif"), &cause));
    EXPECT_EQ(cause, SharedFolder::refusal(scene.shared("other.tif")));
    EXPECT_FALSE(moveIntoPlace(scene.shared("other.tif.part"), scene.shared("away") + "/other.tif", &cause));
    EXPECT_EQ(cause, QString::fromLocal8Bit(std::strerror(EXDEV)));

    EXPECT_EQ(bytesOf(scene.home("thesis.txt")), thesis);
    EXPECT_EQ(entriesOf(scene.home()), QStringList("thesis.txt"));
    EXPECT_EQ(entriesOf(scene.shared()), QStringList({"away", "flat.tif", "other.tif", "other.tif.part"}));
}

namespace {

// Appends bytes to path as the logs and text exports do; the cause when it
// cannot.
bool append(const QString& path, const QByteArray& bytes, QString* cause)
{
    QFile file;
    if (!openForAppend(file, path, QIODevice::WriteOnly, cause))
        return false;
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    if (!written)
        *cause = file.errorString();
    return written;
}

} // namespace

// An append reaches a file exactly as a save would: another user's link that
// a save refuses is refused in the same words with nothing written or made,
// and the user's own link is written through. A new file gets what a save
// gives a new name.
TEST(SaveDestination, AnAppendFollowsOnlyTheLinksASaveFollows)
{
    if (!SharedFolder::canActAsOtherUsers())
        GTEST_SKIP() << "giving links to other users takes the superuser";
    SharedFolder scene;
    const QByteArray thesis("the only copy\n");
    scene.putFile(scene.home("thesis.txt"), thesis);
    scene.putFile(scene.home("log.txt"), "first\n");
    scene.makeFolder(scene.base() + "/lab", SharedFolder::kFolderOwner, 0);
    ASSERT_EQ(::chown(QFile::encodeName(scene.base() + "/lab").constData(), SharedFolder::kFolderOwner,
                      SharedFolder::kLabGroup), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(scene.base() + "/lab").constData(), 02775), 0);
    const QString planted = scene.shared("planted.log");
    const QString colleagues = scene.base() + "/lab/focus.log";
    SharedFolder::putLink(planted, scene.home("thesis.txt"), SharedFolder::kOtherUser);
    SharedFolder::putLink(colleagues, scene.home("thesis.txt"), SharedFolder::kOtherUser);
    SharedFolder::putLink(scene.shared("mine.log"), scene.home("log.txt"), ::geteuid());
    SharedFolder::putLink(scene.shared("loop.log"), scene.shared("loop.log"), ::geteuid());

    struct Case
    {
        QString appended;
        QString cause;    // empty when the append goes ahead
        QString written;  // where the bytes land when it does
        QByteArray after;
    };
    const Case cases[] = {
        {planted, SharedFolder::refusal(planted), {}, {}},
        {colleagues, SharedFolder::outOfReachRefusal(colleagues), {}, {}},
        {scene.shared("loop.log"),
         QStringLiteral("%1 leads round a loop of links, or through more links than the system follows, so it was "
                        "not saved.")
             .arg(scene.shared("loop.log")),
         {}, {}},
        {scene.shared("none/new.log"), QString::fromLocal8Bit(std::strerror(ENOENT)), {}, {}},
        {scene.shared("mine.log"), {}, scene.home("log.txt"), "first\nmore\n"},
        {scene.shared("new.log"), {}, scene.shared("new.log"), "more\n"},
    };
    const mode_t mask = ::umask(022);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.appended.toStdString());
        QString cause;
        EXPECT_EQ(append(c.appended, "more\n", &cause), c.cause.isEmpty());
        EXPECT_EQ(cause, c.cause);
        if (!c.written.isEmpty()) {
            EXPECT_EQ(bytesOf(c.written), c.after);
        }
    }
    ::umask(mask);
    EXPECT_EQ(bytesOf(scene.home("thesis.txt")), thesis);
    EXPECT_EQ(entriesOf(scene.home()), QStringList({"log.txt", "thesis.txt"}));
    EXPECT_EQ(entriesOf(scene.shared()), QStringList({"loop.log", "mine.log", "new.log", "planted.log"}));
    EXPECT_TRUE(QFileInfo(scene.shared("mine.log")).isSymLink());
    struct stat made;
    ASSERT_EQ(::stat(QFile::encodeName(scene.shared("new.log")).constData(), &made), 0);
    EXPECT_EQ(made.st_mode & 07777, mode_t(0644));
}

// Another user keeps putting a link at a log's name in a shared folder and
// taking it away while the log is opened again and again: no append ever
// reaches the file the link leads to.
TEST(SaveDestination, ALinkPlantedForAnInstantNeverRedirectsAnAppend)
{
    if (!SharedFolder::canActAsOtherUsers())
        GTEST_SKIP() << "acting as another user takes the superuser";
    SharedFolder scene;
    const QByteArray precious("the only copy\n");
    scene.putFile(scene.shared("precious.txt"), precious);
    const QString log = scene.shared("run.log");
    LinkPlanter planter(log, "precious.txt");
    int appended = 0;
    for (int i = 0; i < 3000; ++i) {
        QString cause;
        if (append(log, "line\n", &cause)) {
            ++appended;
            ::unlink(QFile::encodeName(log).constData());
        }
        ASSERT_EQ(bytesOf(scene.shared("precious.txt")), precious) << "after append " << i;
    }
    planter.stop();
    EXPECT_GT(appended, 0);
    EXPECT_GT(planter.planted(), 0);
}
