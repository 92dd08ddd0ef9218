// Saves on storage as labs have it: group folders whose members replace each
// other's files under umask 022, and files and folders with access-control
// lists. A replaced file keeps what it had, so the same people may read and
// write it after any member's save; a colleague's link is judged by the
// folder's list as the kernel judges a write there.
#include "document/StandardsManager.h"
#include "saving/AccessList.h"
#include "saving/GuardedSaveFile.h"
#include "settings/DataFolders.h"

#include "model/Standard.h"
#include "system/Exception.h"

#include "HelperTest.h"
#include "SharedFolder.h"
#include "TestAccounts.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <vector>

#include <acl/libacl.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/acl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

using OstrelNative::Standard;

namespace {

// Three members of the lab; the first is the one SharedFolder saves as.
constexpr uid_t kAlma = SharedFolder::kSavingUser;
constexpr uid_t kBruno = SharedFolder::kOtherUser;
constexpr uid_t kCleo = SharedFolder::kFolderOwner;
constexpr gid_t kLab = SharedFolder::kLabGroup;
// Someone outside the lab, each user's private group being the user's id.
constexpr uid_t kDora = 64646;

QByteArray name(const QString& path)
{
    return QFile::encodeName(path);
}

QByteArray bytesOf(const QString& file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

mode_t modeOf(const QString& path)
{
    struct stat st;
    return ::stat(name(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

gid_t groupOf(const QString& path)
{
    struct stat st;
    return ::stat(name(path).constData(), &st) == 0 ? st.st_gid : gid_t(-1);
}

// The list as getfacl shows it, on one line, with numeric ids; empty when it
// cannot be read.
QString aclOf(const QString& path, acl_type_t type = ACL_TYPE_ACCESS)
{
    const acl_t acl = acl_get_file(name(path).constData(), type);
    if (!acl)
        return QString();
    char* text = acl_to_any_text(acl, nullptr, ',', TEXT_NUMERIC_IDS);
    const QString shown = text ? QString::fromLatin1(text) : QString();
    acl_free(text);
    acl_free(acl);
    return shown;
}

void setAcl(const QString& path, const QString& text, acl_type_t type = ACL_TYPE_ACCESS)
{
    const acl_t acl = acl_from_text(text.toLatin1().constData());
    ASSERT_NE(acl, nullptr) << text.toStdString();
    const int set = acl_set_file(name(path).constData(), type, acl);
    acl_free(acl);
    ASSERT_EQ(set, 0) << path.toStdString() << ": " << text.toStdString();
}

// Whether the file system of folder keeps access-control lists.
bool keepsAcls(const QString& folder)
{
    const QString probe = folder + "/.acl-probe";
    QFile(probe).open(QIODevice::WriteOnly);
    const acl_t acl = acl_from_text("u::rw-,u:64343:r--,g::---,m::r--,o::---");
    const bool kept = acl && acl_set_file(name(probe).constData(), ACL_TYPE_ACCESS, acl) == 0;
    acl_free(acl);
    ::unlink(name(probe).constData());
    return kept;
}

void putFile(const QString& path, uid_t owner, gid_t group, mode_t mode, const QByteArray& bytes = "old\n")
{
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly)) << path.toStdString();
    out.write(bytes);
    out.close();
    ASSERT_EQ(::chown(name(path).constData(), owner, group), 0);
    ASSERT_EQ(::chmod(name(path).constData(), mode), 0);
}

void makeFolder(const QString& path, uid_t owner, gid_t group, mode_t mode)
{
    ASSERT_TRUE(QDir().mkpath(path));
    ASSERT_EQ(::chown(name(path).constData(), owner, group), 0);
    ASSERT_EQ(::chmod(name(path).constData(), mode), 0);
}

constexpr char kUserVariable[] = "LUMISTO_TEST_ACCESS_USER";
constexpr char kWriterVariable[] = "LUMISTO_TEST_ACCESS_WRITER";
constexpr char kPathVariable[] = "LUMISTO_TEST_ACCESS_PATH";

const char kLadder[] = "Lab ladder";

// What a member's save writes: a file as any writer saves it, a standard of
// the lab (whose writer narrows the mode to the data files'), or a data
// document (whose writer gives it the data files' mode).
enum class Writer { Plain, Standard, DataDocument };

// Runs one save of path by user, a member of the lab, under umask 022, in a
// helper process; the save must succeed.
void saveAs(uid_t user, Writer writer, const QString& path, const QString& dataRoot = QString())
{
    QHash<QString, QString> variables{{QLatin1String(kUserVariable), QString::number(user)},
                                      {QLatin1String(kWriterVariable), QString::number(int(writer))},
                                      {QLatin1String(kPathVariable), path}};
    if (!dataRoot.isEmpty())
        variables.insert(QStringLiteral("LUMISTO_DATA_DIR"), dataRoot);
    const HelperRun run = runHelperTest("SaveAccessHelper.SavesAsALabMember", variables);
    EXPECT_EQ(run.exitCode, 0) << "save of " << path.toStdString() << " as " << user << ":\n"
                               << run.output.constData();
}

// In a helper: from here on the process is user, a member of the lab, with
// the umask most systems give.
bool becomeLabMember(uid_t user)
{
    const gid_t groups[] = {kLab};
    ::umask(022);
    return ::setgroups(1, groups) == 0 && ::setgid(user) == 0 && ::setuid(user) == 0
        && ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0) == 0;
}

} // namespace

// The helper half of the tests below: one save as one member.
TEST(SaveAccessHelper, SavesAsALabMember)
{
    const QString user = qEnvironmentVariable(kUserVariable);
    if (user.isEmpty())
        GTEST_SKIP() << "runs only as the helper of the SaveAccess tests";
    ASSERT_TRUE(becomeLabMember(uid_t(user.toUInt())));
    const QString path = qEnvironmentVariable(kPathVariable);
    const QByteArray bytes = "saved by " + user.toLatin1() + '\n';
    switch (Writer(qEnvironmentVariableIntValue(kWriterVariable))) {
    case Writer::Plain: {
        GuardedSaveFile file(path);
        const bool saved = file.open(QIODevice::WriteOnly) && writeToSaveFile(file, bytes) && commitSaveFile(file);
        EXPECT_TRUE(saved) << saveFileFailure(file).toStdString();
        break;
    }
    case Writer::Standard:
        try {
            StandardsManager().saveStandard(Standard(L"Lab ladder", 0, 0));
        } catch (const OstrelNative::Exception& e) {
            ADD_FAILURE() << e.message().toStdString();
        }
        break;
    case Writer::DataDocument: {
        QDomDocument document;
        document.appendChild(document.createElement(QStringLiteral("Applications")));
        QString cause;
        EXPECT_TRUE(saveDataXmlFile(document, path, &cause)) << cause.toStdString();
        break;
    }
    }
}

// A lab's shared files, saved in turn by their owner and two other members
// under umask 022: every save succeeds, and each file keeps its mode and its
// group throughout, the files to which the data writers give 0664 included.
TEST(SaveAccess, MembersOfALabSaveEachOthersFilesInTurn)
{
    if (!SharedFolder::canActAsOtherUsers())
        GTEST_SKIP() << "acting as other users takes the superuser";
    SharedFolder scene(kAlma);
    const QString lab = scene.base() + "/lab";
    const QString data = scene.base() + "/data";
    makeFolder(lab, 0, kLab, 02775);
    makeFolder(data, 0, 0, 0755);
    makeFolder(data + "/Standards", 0, kLab, 02775);
    const QString standard = data + "/Standards/" + kLadder + StandardsManager::standardFileExtension();
    const QString document = data + "/Standards/Applications.xml";
    struct Shared
    {
        const char* what;
        QString path;
        Writer writer;
    };
    const Shared files[] = {
        {"a table of the lab", lab + "/shared.csv", Writer::Plain},
        {"a standard of the lab", standard, Writer::Standard},
        {"a data document of the lab", document, Writer::DataDocument},
    };
    for (const Shared& file : files)
        putFile(file.path, kAlma, kLab, 0664);

    for (const uid_t member : {kAlma, kBruno, kCleo, kAlma}) {
        for (const Shared& file : files) {
            SCOPED_TRACE(std::string(file.what) + ", saved by " + std::to_string(member));
            saveAs(member, file.writer, file.path, data);
            EXPECT_EQ(modeOf(file.path), mode_t(0664));
            EXPECT_EQ(groupOf(file.path), kLab);
            if (file.writer == Writer::Plain) {
                EXPECT_EQ(bytesOf(file.path), "saved by " + QByteArray::number(member) + '\n');
            }
        }
    }
}

// Files with lists that grant and deny named users and groups, saved by their
// owner or by a member who may write them: each keeps its list whole, mask
// included. A file whose group the saver may not give takes the group a new
// file there gets, and what the old group's entry granted goes.
TEST(SaveAccess, AReplacedFileKeepsItsAccessControlList)
{
    if (!SharedFolder::canActAsOtherUsers())
        GTEST_SKIP() << "acting as other users takes the superuser";
    SharedFolder scene(kAlma);
    const QString lab = scene.base() + "/lab";
    makeFolder(lab, 0, kLab, 02775);
    if (!keepsAcls(lab))
        GTEST_SKIP() << "the file system of the temporary folder keeps no access-control lists";
    struct Listed
    {
        const char* what;
        const char* name;
        uid_t owner;
        gid_t group;
        QString acl;
        uid_t saver;
        gid_t groupAfter;
        QString aclAfter;  // empty: the same as before
    };
    const QString bruno = QString::number(kBruno);
    const QString dora = QString::number(kDora);
    const QString lab_ = QString::number(kLab);
    const Listed files[] = {
        {"a private file shared with one colleague", "granted.csv", kAlma, kAlma,
         "user::rw-,user:" + bruno + ":rw-,group::---,mask::rw-,other::---", kAlma, kAlma, {}},
        {"a lab file kept from one member", "denied.csv", kAlma, kLab,
         "user::rw-,user:" + bruno + ":---,group::rw-,mask::rw-,other::r--", kAlma, kLab, {}},
        {"a file whose mask holds a named user back", "masked.csv", kAlma, kLab,
         "user::rw-,user:" + dora + ":rwx,group::rw-,mask::r--,other::---", kAlma, kLab, {}},
        {"a file shared with the lab by a named group, saved by a member", "named-group.csv", kBruno, kBruno,
         "user::rw-,group::r--,group:" + lab_ + ":rw-,mask::rw-,other::---", kAlma, kLab,
         "user::rw-,group::---,group:" + lab_ + ":rw-,mask::rw-,other::---"},
    };
    for (const Listed& file : files) {
        putFile(lab + "/" + file.name, file.owner, file.group, 0600);
        setAcl(lab + "/" + file.name, file.acl);
    }

    for (const Listed& file : files) {
        SCOPED_TRACE(file.what);
        const QString path = lab + "/" + file.name;
        saveAs(file.saver, Writer::Plain, path);
        EXPECT_EQ(bytesOf(path), "saved by " + QByteArray::number(file.saver) + '\n');
        EXPECT_EQ(groupOf(path), file.groupAfter);
        EXPECT_EQ(aclOf(path).toStdString(), (file.aclAfter.isEmpty() ? file.acl : file.aclAfter).toStdString());
    }
}

// In a folder with a default list, a new file keeps what the kernel gives it,
// and a member's save over a colleague's file narrows no one's rights, the
// mask included, so that the others are not locked out.
TEST(SaveAccess, AFolderWithADefaultListKeepsItsFilesOpenToItsPeople)
{
    if (!SharedFolder::canActAsOtherUsers())
        GTEST_SKIP() << "acting as other users takes the superuser";
    SharedFolder scene(kAlma);
    const QString lab = scene.base() + "/lab";
    makeFolder(lab, 0, kLab, 02770);
    if (!keepsAcls(lab))
        GTEST_SKIP() << "the file system of the temporary folder keeps no access-control lists";
    const QString dora = QString::number(kDora);
    const QString list = "user::rwx,user:" + dora + ":rwx,group::rwx,mask::rwx,other::---";
    setAcl(lab, list);
    setAcl(lab, list, ACL_TYPE_DEFAULT);
    // What the kernel gives a file made there with read and write for all.
    const QString reference = lab + "/reference";
    const int made = ::open(name(reference).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    ASSERT_GE(made, 0);
    ::close(made);
    const QString given = aclOf(reference);
    ASSERT_EQ(given.toStdString(), ("user::rw-,user:" + dora + ":rwx,group::rwx,mask::rw-,other::---").toStdString());
    ::unlink(name(reference).constData());

    const QString path = lab + "/runs.csv";
    saveAs(kBruno, Writer::Plain, path);
    EXPECT_EQ(aclOf(path).toStdString(), given.toStdString());
    EXPECT_EQ(modeOf(path), mode_t(0660));
    for (const uid_t member : {kAlma, kCleo}) {
        SCOPED_TRACE(member);
        saveAs(member, Writer::Plain, path);
        EXPECT_EQ(aclOf(path).toStdString(), given.toStdString());
        EXPECT_EQ(groupOf(path), kLab);
    }
}

// What a user may do in a folder is read as the kernel reads the folder's
// list: the owner by the owner's entry alone, a named user by that entry under
// the mask, a member of listed groups only by one entry that grants all of it
// under the mask (never by the others' entry), everyone else by the others'.
TEST(SaveAccess, AFoldersListIsReadAsTheKernelReadsIt)
{
    QTemporaryDir dir;
    if (!keepsAcls(dir.path()))
        GTEST_SKIP() << "the file system of the temporary folder keeps no access-control lists";
    const uid_t me = ::geteuid();
    const gid_t group = ::getegid();
    constexpr gid_t kOtherGroup = 64747;
    const QString bruno = QString::number(kBruno);
    const QString lab = QString::number(kLab);
    const QString other = QString::number(kOtherGroup);
    struct Case
    {
        const char* what;
        QString acl;  // empty: the mode alone
        mode_t mode;
        uid_t user;
        std::vector<gid_t> groups;
        bool granted;  // write and search
    };
    const Case cases[] = {
        {"the owner, by the owner's entry though others may", "user::r-x,group::rwx,other::rwx", 0, me, {}, false},
        {"the owner, whom no mask limits", "user::rwx,user:" + bruno + ":r-x,group::r-x,mask::---,other::---", 0, me,
         {}, true},
        {"a named user", "user::rwx,user:" + bruno + ":rwx,group::r-x,mask::rwx,other::r-x", 0, kBruno, {}, true},
        {"a named user under a narrower mask", "user::rwx,user:" + bruno + ":rwx,group::r-x,mask::r-x,other::rwx", 0,
         kBruno, {}, false},
        {"a named user with nothing, though the group may",
         "user::rwx,user:" + bruno + ":---,group::rwx,mask::rwx,other::rwx", 0, kBruno, {group}, false},
        {"a member of the owning group under a narrower mask",
         "user::rwx,group::rwx,group:" + other + ":r-x,mask::r-x,other::rwx", 0, kBruno, {group}, false},
        {"a member of a named group", "user::rwx,group::r-x,group:" + lab + ":rwx,mask::rwx,other::---", 0, kBruno,
         {kLab}, true},
        {"a member of two groups, neither of which grants all",
         "user::rwx,group::-w-,group:" + lab + ":--x,mask::rwx,other::rwx", 0, kBruno, {group, kLab}, false},
        {"a member of two groups, one of which grants all",
         "user::rwx,group::-w-,group:" + lab + ":rwx,mask::rwx,other::---", 0, kBruno, {group, kLab}, true},
        {"someone in no listed group, by the others' entry",
         "user::rwx,group::r-x,group:" + lab + ":r-x,mask::r-x,other::rwx", 0, kBruno, {kOtherGroup}, true},
        {"a member of the group by the mode alone", {}, 0775, kBruno, {group}, true},
        {"someone else by the mode alone", {}, 0775, kBruno, {kOtherGroup}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = dir.filePath(QString::number(&c - cases));
        ASSERT_TRUE(QDir().mkdir(folder));
        if (c.acl.isEmpty())
            ASSERT_EQ(::chmod(name(folder).constData(), c.mode), 0);
        else
            setAcl(folder, c.acl);
        const int fd = ::open(name(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        struct stat info;
        ASSERT_EQ(::fstat(fd, &info), 0);
        const AccessList list(fd, info);
        ::close(fd);
        EXPECT_TRUE(list.isKnown());
        EXPECT_EQ(list.grants(c.user, c.groups, AccessList::Write | AccessList::Search), c.granted);
    }
}

namespace {

constexpr char kLinkSceneVariable[] = "LUMISTO_TEST_ACL_LINK_SCENE";

// Folders of the saving user's whose lists say what a colleague may do there,
// each in a folder of the user's too, and the colleague's link to a file in
// each, put in the lab's folder. Every list is one that the mode's group bits
// (the mask) read alone would judge the other way.
struct ListedFolder
{
    const char* what;
    const char* folder;
    gid_t group;
    QString acl;
    gid_t aboveGroup;  // of the folder above it
    QString above;     // empty: the mode's
    bool followed;
};

std::vector<ListedFolder> listedFolders()
{
    const QString bruno = QString::number(kBruno);
    const QString lab = QString::number(kLab);
    const QString dora = QString::number(kDora);
    return {
        {"the colleague's group has only r-x, under an rwx mask", "group-read", kLab,
         "user::rwx,group::r-x,group:" + dora + ":rwx,mask::rwx,other::r-x", kAlma, {}, false},
        {"the colleague is named with ---", "named-none", kLab,
         "user::rwx,user:" + bruno + ":---,group::rwx,mask::rwx,other::r-x", kAlma, {}, false},
        {"the colleague is named with rwx", "named-write", kAlma,
         "user::rwx,user:" + bruno + ":rwx,group::r-x,mask::rwx,other::r-x", kAlma, {}, true},
        {"a named group of the colleague's has rwx", "group-write", kAlma,
         "user::rwx,group::r-x,group:" + lab + ":rwx,mask::rwx,other::r-x", kAlma, {}, true},
        {"the colleague may write there but is named with --- in the folder above", "beyond", kLab,
         "user::rwx,group::rwx,mask::rwx,other::r-x", kLab,
         "user::rwx,user:" + bruno + ":---,group::r-x,mask::r-x,other::r-x", false},
    };
}

} // namespace

// The helper half of the test below: the saving user saves through every link.
TEST(SaveAccessHelper, SavesThroughLinksIntoListedFolders)
{
    const QString base = qEnvironmentVariable(kLinkSceneVariable);
    if (base.isEmpty())
        GTEST_SKIP() << "runs only as the helper of SaveAccess.AColleaguesLinkIsJudgedByTheFoldersList";
    // The colleague's groups are looked up in the user database.
    const TestAccounts accounts({{"lumisto-alma", kAlma, kAlma}, {"lumisto-bruno", kBruno, kBruno}},
                                {{"lumisto-lab", kLab, "lumisto-alma,lumisto-bruno"}});
    ASSERT_TRUE(accounts.areShown()) << accounts.whyNotShown().toStdString();
    ASSERT_TRUE(SharedFolder::becomeSavingUser({kLab}));
    const SharedFolderPaths scene(base);
    for (const ListedFolder& folder : listedFolders()) {
        SCOPED_TRACE(folder.what);
        const QString link = scene.base() + "/lab/" + folder.folder + ".csv";
        GuardedSaveFile file(link);
        const bool saved = file.open(QIODevice::WriteOnly) && writeToSaveFile(file, "saved\n") && commitSaveFile(file);
        EXPECT_EQ(saved, folder.followed) << saveFileFailure(file).toStdString();
        if (!folder.followed) {
            EXPECT_EQ(saveFileFailure(file).toStdString(), SharedFolder::outOfReachRefusal(link).toStdString());
        }
    }
}

// A colleague's link leads a save only where the colleague could have saved,
// as the folder's list says: no mask makes the colleague look allowed, and a
// list that lets the colleague write makes the link one to follow.
TEST(SaveAccess, AColleaguesLinkIsJudgedByTheFoldersList)
{
    if (!SharedFolder::canActAsOtherUsers())
        GTEST_SKIP() << "acting as other users takes the superuser";
    SharedFolder scene(kAlma);
    const QString lab = scene.base() + "/lab";
    makeFolder(lab, 0, kLab, 02775);
    if (!keepsAcls(lab))
        GTEST_SKIP() << "the file system of the temporary folder keeps no access-control lists";
    for (const ListedFolder& folder : listedFolders()) {
        SCOPED_TRACE(folder.what);
        const QString above = scene.home(folder.folder);
        const QString inner = above + "/inner";
        makeFolder(above, kAlma, folder.aboveGroup, 0755);
        makeFolder(inner, kAlma, folder.group, 0755);
        if (!folder.above.isEmpty())
            setAcl(above, folder.above);
        setAcl(inner, folder.acl);
        putFile(inner + "/thesis.csv", kAlma, kAlma, 0644, "the only copy\n");
        SharedFolder::putLink(lab + "/" + folder.folder + ".csv", inner + "/thesis.csv", kBruno);
    }

    const HelperRun run = runHelperTest("SaveAccessHelper.SavesThroughLinksIntoListedFolders",
                                        {{QLatin1String(kLinkSceneVariable), scene.base()}});
    EXPECT_EQ(run.exitCode, 0) << run.output.constData();

    for (const ListedFolder& folder : listedFolders()) {
        SCOPED_TRACE(folder.what);
        const QString inner = scene.home(folder.folder) + "/inner";
        EXPECT_EQ(bytesOf(inner + "/thesis.csv"), QByteArray(folder.followed ? "saved\n" : "the only copy\n"));
        EXPECT_EQ(QDir(inner).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList("thesis.csv"));
        EXPECT_TRUE(QFileInfo(lab + "/" + folder.folder + ".csv").isSymLink());
    }
}
