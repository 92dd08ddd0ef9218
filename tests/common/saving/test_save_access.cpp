// Saves on storage as labs have it: group folders whose members replace each
// other's files under umask 022, and files and folders with access-control
// lists. After any member's save every user has exactly the access to the
// file she had before, found by opening it as each of them; where the file
// system cannot keep that, the save is refused and the old file stays. A
// colleague's link is judged by the folder's list as the kernel judges a
// write there.
#include "document/StandardsManager.h"
#include "output/ExportTable.h"
#include "saving/AccessList.h"
#include "saving/GuardedSaveFile.h"
#include "saving/SaveTexts.h"
#include "settings/DataFolders.h"

#include "model/Standard.h"
#include "system/Exception.h"

#include "HelperTest.h"
#include "LabMembers.h"
#include "SharedFolder.h"
#include "TestAccounts.h"
#include "TestMounts.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include <acl/libacl.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

using OstrelNative::Standard;

namespace {

using LabMembers::kAlma;
using LabMembers::kBruno;
using LabMembers::kCleo;
using LabMembers::kDora;
using LabMembers::kEve;
using LabMembers::kImaging;
using LabMembers::kLab;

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
// the lab (whose writer narrows the mode to the data files'), a data document
// (whose writer gives it the data files' mode) or a table exported as text.
enum class Writer { Plain, Standard, DataDocument, TableExport };

// Runs one save of path by user under umask 022 in a helper process, and
// returns why it failed, or an empty text when it saved.
QString trySaveAs(uid_t user, Writer writer, const QString& path, const QString& dataRoot = QString())
{
    QHash<QString, QString> variables{{QLatin1String(kUserVariable), QString::number(user)},
                                      {QLatin1String(kWriterVariable), QString::number(int(writer))},
                                      {QLatin1String(kPathVariable), path}};
    if (!dataRoot.isEmpty())
        variables.insert(QStringLiteral("LUMISTO_DATA_DIR"), dataRoot);
    const HelperRun run = runHelperTest("SaveAccessHelper.SavesAsALabMember", variables);
    EXPECT_EQ(run.exitCode, 0) << "save of " << path.toStdString() << " as " << user << ":\n"
                               << run.output.constData();
    const int failed = run.output.indexOf("SAVE-FAILED: ");
    if (failed < 0) {
        EXPECT_TRUE(run.output.contains("SAVE-DONE")) << run.output.constData();
        return QString();
    }
    const int from = failed + int(sizeof "SAVE-FAILED: " - 1);
    return QString::fromUtf8(run.output.mid(from, run.output.indexOf('\n', from) - from));
}

// The same save, which must succeed.
void saveAs(uid_t user, Writer writer, const QString& path, const QString& dataRoot = QString())
{
    const QString failure = trySaveAs(user, writer, path, dataRoot);
    EXPECT_TRUE(failure.isEmpty()) << "save of " << path.toStdString() << " as " << user << ": "
                                   << failure.toStdString();
}

} // namespace

// The helper half of the tests below: one save as one member, who is in the
// user database with her groups, as a login would have her.
TEST(SaveAccessHelper, SavesAsALabMember)
{
    const QString user = qEnvironmentVariable(kUserVariable);
    if (user.isEmpty())
        GTEST_SKIP() << "runs only as the helper of the SaveAccess tests";
    const auto accounts = LabMembers::showMembers();
    ASSERT_TRUE(accounts->areShown()) << accounts->whyNotShown().toStdString();
    // The superuser's save is made as the superuser, under the same umask.
    if (user.toUInt() == 0)
        ::umask(022);
    else
        ASSERT_TRUE(LabMembers::become(uid_t(user.toUInt())));
    const QString path = qEnvironmentVariable(kPathVariable);
    const QByteArray bytes = "saved by " + user.toLatin1() + '\n';
    bool saved = false;
    QString failure;
    switch (Writer(qEnvironmentVariableIntValue(kWriterVariable))) {
    case Writer::Plain: {
        GuardedSaveFile file(path);
        saved = file.open(QIODevice::WriteOnly) && writeToSaveFile(file, bytes) && commitSaveFile(file);
        failure = saveFileFailure(file);
        break;
    }
    case Writer::Standard:
        try {
            StandardsManager().saveStandard(Standard(L"Lab ladder", 0, 0));
            saved = true;
        } catch (const OstrelNative::Exception& e) {
            failure = e.message();
        }
        break;
    case Writer::DataDocument: {
        QDomDocument document;
        document.appendChild(document.createElement(QStringLiteral("Applications")));
        saved = saveDataXmlFile(document, path, &failure);
        break;
    }
    case Writer::TableExport: {
        const ExportTable::RowSource rows = [](const QString& delimiter, bool& header) {
            header = false;
            return QStringList{QStringLiteral("band") + delimiter + QStringLiteral("1")};
        };
        saved = ExportTable().exportToFile(rows, path, &failure);
        break;
    }
    }
    if (saved)
        std::printf("SAVE-DONE\n");
    else
        std::printf("SAVE-FAILED: %s\n", failure.simplified().toUtf8().constData());
    std::fflush(stdout);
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
// file there gets; the new group's entry grants what its members had, and the
// old group's members keep theirs, through a named entry where an account
// holds the group (a colleague's own group, which no one else holds, needs
// none: its owner keeps hers as a member of the new group).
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
         "user::rw-,group::rw-,other::---"},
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

namespace {

// Whether the file at path has a list beyond what its mode says.
bool hasList(const QString& path)
{
    const acl_t acl = acl_get_file(name(path).constData(), ACL_TYPE_ACCESS);
    if (!acl)
        return false;
    const bool extended = acl_equiv_mode(acl, nullptr) == 1;
    acl_free(acl);
    return extended;
}

uid_t ownerOf(const QString& path)
{
    struct stat st;
    return ::stat(name(path).constData(), &st) == 0 ? st.st_uid : uid_t(-1);
}

// The lab's folder where a scene is played: one whose file system keeps
// access-control lists, or one whose file system keeps none.
struct Place
{
    const char* what;
    QString lab;
    bool lists;
};

} // namespace

// Colleagues' saves as they happen in a lab, each over a file another user
// owns, in the lab's set-gid folder: what every member can do with the file,
// found by opening it as her, is the same before and after every save. Where
// the file system keeps no lists and a mode cannot keep everyone's access, the
// save is refused in words that name whose access it would change, and the old
// file stays as it was.
TEST(SaveAccess, EveryoneKeepsTheAccessTheyHadWhoeverSaves)
{
    if (!SharedFolder::canActAsOtherUsers())
        GTEST_SKIP() << "acting as other users takes the superuser";
    SharedFolder scene(kAlma);
    const ListlessDisk listless;
    std::vector<Place> places;
    const QString withLists = scene.base() + "/lab";
    makeFolder(withLists, 0, kLab, 02775);
    if (keepsAcls(withLists))
        places.push_back({"on a file system with access-control lists", withLists, true});
    if (listless.isMounted()) {
        makeFolder(listless.path("lab"), 0, kLab, 02775);
        places.push_back({"on a file system without access-control lists", listless.path("lab"), false});
    }
    if (places.empty())
        GTEST_SKIP() << "neither kind of file system is at hand: " << listless.whyNotMounted().toStdString();

    const QString alma = QString::number(kAlma);
    const QString bruno = QString::number(kBruno);
    const QString dora = QString::number(kDora);
    const QString lab = QString::number(kLab);
    const QString imaging = QString::number(kImaging);
    struct Scene
    {
        const char* what;
        const char* file;
        uid_t owner;
        gid_t group;
        mode_t mode;
        QString acl;  // empty: the mode alone (a scene with a list needs a file system that keeps lists)
        std::vector<uid_t> savers;
        QString access;  // every member's, before and after each save
        // After the saves, where they are made:
        mode_t modeAfter;
        QString aclAfter;  // empty: no list beyond the mode
        // Without lists: empty where the save is made, else whose access it would change.
        QStringList refusedWithoutListsFor;
    };
    const Scene scenes[] = {
        {"Alma's private file, shared with Bruno by a named entry, saved by Bruno", "granted.csv", kAlma, kAlma,
         0600, "user::rw-,user:" + bruno + ":rw-,group::---,mask::rw-,other::---", {kBruno},
         "alma rw, bruno rw, cleo --, dora --, eve --", 0660,
         "user::rw-,user:" + alma + ":rw-,group::---,mask::rw-,other::---", {}},
        {"Alma's file in her own group, moved into the lab's folder, saved by Bruno", "moved.scn", kAlma, kAlma,
         0666, {}, {kBruno}, "alma rw, bruno rw, cleo rw, dora rw, eve rw", 0666, {}, {}},
        {"a shared file of the lab, saved by two members in turn", "shared.csv", kAlma, kLab, 0664, {},
         {kBruno, kCleo}, "alma rw, bruno rw, cleo rw, dora r-, eve r-", 0664, {}, {}},
        {"a file that denies Dora and grants the lab by name, saved by Bruno", "denied.csv", kAlma, kImaging, 0600,
         "user::rw-,user:" + dora + ":---,group::rw-,group:" + lab + ":rw-,mask::rw-,other::r--", {kBruno},
         "alma rw, bruno rw, cleo rw, dora --, eve rw", 0664,
         "user::rw-,user:" + dora + ":---,group::rw-,group:" + imaging + ":rw-,mask::rw-,other::r--", {}},
        {"Alma's file of the imaging group, kept from it and open to everyone else, saved by Bruno",
         "kept-from-imaging.csv", kAlma, kImaging, 0606, {}, {kBruno}, "alma rw, bruno rw, cleo rw, dora rw, eve --",
         0666, "user::rw-,group::rw-,group:" + imaging + ":---,mask::rw-,other::rw-", {LabMembers::loginName(kEve)}},
        {"a guest's file that the folder gave the lab's group, saved by Bruno", "guest.csv", kDora, kLab, 0664, {},
         {kBruno}, "alma rw, bruno rw, cleo rw, dora rw, eve r-", 0664,
         "user::rw-,user:" + dora + ":rw-,group::rw-,mask::rw-,other::r--",
         {"its owner " + LabMembers::loginName(kDora)}},
    };
    for (const Place& place : places) {
        for (const Scene& played : scenes) {
            if (!played.acl.isEmpty() && !place.lists)
                continue;
            SCOPED_TRACE(std::string(played.what) + ", " + place.what);
            const QString path = place.lab + "/" + played.file;
            putFile(path, played.owner, played.group, played.mode, "the only copy\n");
            if (!played.acl.isEmpty())
                setAcl(path, played.acl);
            ASSERT_EQ(LabMembers::accessOfEveryone(path).toStdString(), played.access.toStdString());
            const bool refused = !place.lists && !played.refusedWithoutListsFor.isEmpty();
            for (const uid_t saver : played.savers) {
                const QString failure = trySaveAs(saver, Writer::Plain, path);
                EXPECT_EQ(LabMembers::accessOfEveryone(path).toStdString(), played.access.toStdString())
                    << "after the save by " << saver;
                if (refused) {
                    EXPECT_EQ(failure.toStdString(),
                              accessChangeRefusal(path, played.refusedWithoutListsFor, false).toStdString());
                    EXPECT_EQ(bytesOf(path), QByteArray("the only copy\n"));
                    EXPECT_EQ(ownerOf(path), played.owner);
                    EXPECT_EQ(groupOf(path), played.group);
                    EXPECT_EQ(modeOf(path), played.mode);
                    // Nothing of the refused save is left beside it.
                    EXPECT_TRUE(QDir(place.lab)
                                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                                    .filter(QRegularExpression(QStringLiteral("^\\.")))
                                    .isEmpty());
                } else {
                    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
                    EXPECT_EQ(bytesOf(path), "saved by " + QByteArray::number(saver) + '\n');
                    EXPECT_EQ(ownerOf(path), saver);
                    EXPECT_EQ(groupOf(path), kLab);
                }
            }
            if (refused)
                continue;
            EXPECT_EQ(modeOf(path), played.modeAfter);
            if (played.aclAfter.isEmpty() || !place.lists) {
                EXPECT_FALSE(hasList(path)) << aclOf(path).toStdString();
            } else {
                EXPECT_EQ(aclOf(path).toStdString(), played.aclAfter.toStdString());
            }
        }
    }
}

// The lab's data root in the scene, with its set-gid Standards folder of the
// lab's group; answers the root.
QString makeLabDataRoot(const SharedFolder& scene)
{
    const QString data = scene.base() + "/data";
    makeFolder(data, 0, 0, 0755);
    makeFolder(data + "/Standards", 0, kLab, 02775);
    return data;
}

// The writers that replace a lab's files by name, each over a file of Alma's
// that she shares with Bruno by a named entry, saved by Bruno: Alma keeps her
// access to her own file, and no one else gains any. (A standard, a data file
// of the lab's, is among the scenes below.)
TEST(SaveAccess, EveryWriterLeavesTheOwnerHerAccess)
{
    if (!SharedFolder::canActAsOtherUsers())
        GTEST_SKIP() << "acting as other users takes the superuser";
    SharedFolder scene(kAlma);
    const QString data = makeLabDataRoot(scene);
    if (!keepsAcls(data + "/Standards"))
        GTEST_SKIP() << "the file system of the temporary folder keeps no access-control lists";
    const QString access = LabMembers::sharedWithBrunoAccess();
    struct Saved
    {
        const char* what;
        Writer writer;
        QString path;
    };
    const Saved files[] = {
        {"a table saved whole", Writer::Plain, data + "/Standards/bands.csv"},
        {"a table exported as text", Writer::TableExport, data + "/Standards/export.csv"},
    };
    for (const Saved& file : files) {
        SCOPED_TRACE(file.what);
        putFile(file.path, kAlma, kAlma, 0600);
        setAcl(file.path, LabMembers::sharedWithBruno());
        ASSERT_EQ(LabMembers::accessOfEveryone(file.path).toStdString(), access.toStdString());
        saveAs(kBruno, file.writer, file.path, data);
        EXPECT_NE(bytesOf(file.path), QByteArray("old\n"));
        EXPECT_EQ(ownerOf(file.path), kBruno);
        EXPECT_EQ(LabMembers::accessOfEveryone(file.path).toStdString(), access.toStdString());
    }
}

// Scenes of a lab in its set-gid folders, what each member can do found by
// opening the file as her before and after every save. A data file of the
// lab's (a standard, a data document) is the lab's after any member's save:
// 0664 of the lab's group, so that every member can save it again; its old
// owner keeps what she had, and no one outside the lab gains write. Any other
// file leaves everyone what they had: a list whose mask is 0 is read as the
// kernel reads it (not at all), and the superuser's save gives the file back
// to its owner and group.
TEST(SaveAccess, ALabsFilesAfterItsMembersSaves)
{
    if (!SharedFolder::canActAsOtherUsers())
        GTEST_SKIP() << "acting as other users takes the superuser";
    SharedFolder scene(kAlma);
    const QString data = makeLabDataRoot(scene);
    if (!keepsAcls(data + "/Standards"))
        GTEST_SKIP() << "the file system of the temporary folder keeps no access-control lists";
    const QString alma = QString::number(kAlma);
    const QString imaging = QString::number(kImaging);
    // A folder of the lab's where the imaging group saves too.
    const QString shared = scene.base() + "/shared";
    makeFolder(shared, 0, kLab, 02775);
    setAcl(shared, "user::rwx,group::rwx,group:" + imaging + ":rwx,mask::rwx,other::r-x");
    const QString standard = data + "/Standards/" + kLadder + StandardsManager::standardFileExtension();
    struct Scene
    {
        const char* what;
        Writer writer;
        QString path;
        uid_t owner;
        gid_t group;
        mode_t mode;
        QString acl; // empty: the mode alone
        std::vector<uid_t> savers;
        QString accessBefore;
        QString accessAfter; // after each save
        // After the saves; the owner is the last saver, or the old owner
        // after the superuser's save.
        gid_t groupAfter;
        mode_t modeAfter;
        QString aclAfter; // empty: no list beyond the mode
    };
    const Scene scenes[] = {
        {"Alma's standard of her own group, shared with Bruno by a named entry, saved by Bruno", Writer::Standard,
         standard, kAlma, kAlma, 0600, LabMembers::sharedWithBruno(), {kBruno}, LabMembers::sharedWithBrunoAccess(),
         "alma rw, bruno rw, cleo rw, dora r-, eve r-", kLab, 0664, {}},
        {"Alma's data document of her own group, open to everyone, saved twice by Bruno and then by Cleo",
         Writer::DataDocument, data + "/Standards/Applications.xml", kAlma, kAlma, 0666, {}, {kBruno, kBruno, kCleo},
         "alma rw, bruno rw, cleo rw, dora rw, eve rw", "alma rw, bruno rw, cleo rw, dora r-, eve r-", kLab, 0664, {}},
        {"a file of the lab's whose mask is 0, which the imaging group writes as everyone else, saved by Eve",
         Writer::Plain, shared + "/unmasked.csv", kAlma, kLab, 0606,
         "user::rw-,group::rw-,group:" + imaging + ":rw-,mask::---,other::rw-", {kEve},
         "alma rw, bruno --, cleo --, dora rw, eve rw", "alma rw, bruno --, cleo --, dora rw, eve rw", kLab, 0666,
         "user::rw-,user:" + alma + ":rw-,group::---,mask::rw-,other::rw-"},
        {"Alma's file of the lab's, saved by the superuser", Writer::Plain, shared + "/by-root.csv", kAlma, kLab, 0644,
         {}, {0}, "alma rw, bruno r-, cleo r-, dora r-, eve r-", "alma rw, bruno r-, cleo r-, dora r-, eve r-", kLab,
         0644, {}},
    };
    for (const Scene& played : scenes) {
        SCOPED_TRACE(played.what);
        putFile(played.path, played.owner, played.group, played.mode);
        if (!played.acl.isEmpty())
            setAcl(played.path, played.acl);
        ASSERT_EQ(LabMembers::accessOfEveryone(played.path).toStdString(), played.accessBefore.toStdString());
        for (const uid_t saver : played.savers) {
            SCOPED_TRACE("saved by " + std::to_string(saver));
            saveAs(saver, played.writer, played.path, data);
            EXPECT_NE(bytesOf(played.path), QByteArray("old\n"));
            EXPECT_EQ(ownerOf(played.path), saver == 0 ? played.owner : saver);
            EXPECT_EQ(LabMembers::accessOfEveryone(played.path).toStdString(), played.accessAfter.toStdString());
        }
        EXPECT_EQ(groupOf(played.path), played.groupAfter);
        EXPECT_EQ(modeOf(played.path), played.modeAfter);
        if (played.aclAfter.isEmpty()) {
            EXPECT_FALSE(hasList(played.path)) << aclOf(played.path).toStdString();
        } else {
            EXPECT_EQ(aclOf(played.path).toStdString(), played.aclAfter.toStdString());
        }
    }
}

// What a file's list grants each member, as the save layer reads it, is what
// opening the file as her gives: a list whose mask is 0 is not read at all.
TEST(SaveAccess, AListGrantsWhatOpeningTheFileGives)
{
    if (!SharedFolder::canActAsOtherUsers())
        GTEST_SKIP() << "acting as other users takes the superuser";
    SharedFolder scene(kAlma);
    const QString lab = scene.base() + "/lab";
    makeFolder(lab, 0, kLab, 02775);
    if (!keepsAcls(lab))
        GTEST_SKIP() << "the file system of the temporary folder keeps no access-control lists";
    const QString bruno = QString::number(kBruno);
    const QString dora = QString::number(kDora);
    const QString imaging = QString::number(kImaging);
    const QString lists[] = {
        LabMembers::sharedWithBruno(),
        "user::rw-,group::rw-,group:" + imaging + ":rw-,mask::---,other::rw-",
        "user::rw-,user:" + dora + ":rw-,user:" + bruno + ":rw-,group::r--,mask::---,other::r--",
        "user::rw-,user:" + bruno + ":r--,group::rw-,group:" + imaging + ":-w-,mask::rw-,other::r--",
        "user::r--,group::r--,group:" + imaging + ":-w-,mask::rw-,other::rw-",
    };
    for (const QString& list : lists) {
        SCOPED_TRACE(list.toStdString());
        const QString path = lab + "/listed.csv";
        putFile(path, kAlma, kLab, 0600);
        setAcl(path, list);
        const int fd = ::open(name(path).constData(), O_PATH | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        struct stat info;
        ASSERT_EQ(::fstat(fd, &info), 0);
        const AccessList read(fd, info);
        ::close(fd);
        for (const LabMembers::Member& member : LabMembers::members()) {
            const auto granted = [&](mode_t wanted) { return read.grants(member.user, member.groups, wanted); };
            const bool both = granted(AccessList::Read | AccessList::Write);
            const QString reading = granted(AccessList::Read) && granted(AccessList::Write) && !both
                ? QStringLiteral("r,w")
                : QString(QLatin1Char(granted(AccessList::Read) ? 'r' : '-'))
                    + QLatin1Char(granted(AccessList::Write) ? 'w' : '-');
            EXPECT_EQ(reading.toStdString(), LabMembers::accessOf(path, member.user).toStdString()) << member.name;
        }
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
