// Saves on storage as labs have it: group folders whose members save each
// other's files under umask 022, and files and folders with access-control
// lists. A save leaves the file as it was but for its content, whoever saves:
// owner, group, mode, list and extended attributes, and so everyone's access,
// found by opening it as each of them. Nothing is refused for who may do
// what. A colleague's link is judged by the folder's list as the kernel
// judges a write there.
#include "document/StandardsManager.h"
#include "output/ExportTable.h"
#include "output/PdfSaveFile.h"
#include "saving/AccessList.h"
#include "saving/GuardedSaveFile.h"
#include "saving/UnfinishedSaves.h"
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
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include <acl/libacl.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/xattr.h>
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

uid_t ownerOfFile(const QString& path)
{
    struct stat st;
    return ::stat(name(path).constData(), &st) == 0 ? st.st_uid : uid_t(-1);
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
constexpr char kDirectoryVariable[] = "LUMISTO_TEST_ACCESS_FROM_DIRECTORY";

const char kLadder[] = "Lab ladder";

// What a member's save writes: a file as any writer saves it, a standard of
// the lab or a data document (whose writers give a new file the data files'
// mode), or a table exported as text.
// A report printed to a PDF (whose printer opens the new file again by name),
// or an image staged beside its name and moved into place.
enum class Writer { Plain, Standard, DataDocument, TableExport, Pdf, Staged };

// Runs one save of path by user under umask 022 in a helper process, and
// returns why it failed, or an empty text when it saved.
QString trySaveAs(uid_t user, Writer writer, const QString& path, const QString& dataRoot = QString(),
                  const QString& dataHome = QString(), bool fromDirectory = false)
{
    QHash<QString, QString> variables{{QLatin1String(kUserVariable), QString::number(user)},
                                      {QLatin1String(kWriterVariable), QString::number(int(writer))},
                                      {QLatin1String(kPathVariable), path}};
    if (!dataRoot.isEmpty())
        variables.insert(QStringLiteral("LUMISTO_DATA_DIR"), dataRoot);
    if (!dataHome.isEmpty())
        variables.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    if (fromDirectory)
        variables.insert(QLatin1String(kDirectoryVariable), QStringLiteral("1"));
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
    // Accounts that come from a directory as well as from the local files:
    // a switch file of this process's own says so (nothing a save does
    // depends on it any more).
    QTemporaryDir switchFolder;
    if (qEnvironmentVariableIsSet(kDirectoryVariable)) {
        const QString conf = switchFolder.filePath("nsswitch.conf");
        QFile out(conf);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("passwd:         files sss\ngroup:          files sss # from the directory too\n");
        out.close();
        ASSERT_EQ(::mount(name(conf).constData(), "/etc/nsswitch.conf", nullptr, MS_BIND, nullptr), 0);
    }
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
    case Writer::Pdf: {
        PdfSaveFile pdf(path);
        if (pdf.open()) {
            // The printer writes by name, through a descriptor of its own.
            QFile printed(pdf.partialFileName());
            const QByteArray bytes = "%PDF-1.4\nxref\n0 1\n0000000000 65535 f \ntrailer\n<<>>\nstartxref\n9\n%%EOF\n";
            const bool printedWhole = printed.open(QIODevice::WriteOnly) && printed.write(bytes) == bytes.size()
                && printed.flush();
            printed.close();
            saved = pdf.commit(printedWhole);
        }
        failure = pdf.errorString();
        break;
    }
    case Writer::Staged: {
        GuardedSaveFile staged(path + ".part");
        staged.setPermissions(dataFilePermissions());
        saved = staged.open(QIODevice::WriteOnly) && writeToSaveFile(staged, bytes) && commitSaveFile(staged)
            && moveIntoPlace(path + ".part", path, &failure);
        if (failure.isEmpty() && !saved)
            failure = saveFileFailure(staged);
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
// under umask 022: every save succeeds, and each file keeps its owner, mode
// and group throughout, the files to which the data writers give 0664 when
// they make them included.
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
            EXPECT_EQ(ownerOfFile(file.path), kAlma);
            if (file.writer == Writer::Plain) {
                EXPECT_EQ(bytesOf(file.path), "saved by " + QByteArray::number(member) + '\n');
            }
        }
    }
}

namespace {

// The extended attributes of the file (not its list, nor the mark each whole
// save leaves of what it wrote), as getfattr shows them ("name=value" a
// line); empty where it has none or the file system keeps none.
QString attributesOf(const QString& path)
{
    char names[4096];
    const ssize_t length = ::llistxattr(name(path).constData(), names, sizeof names);
    QStringList shown;
    for (ssize_t at = 0; at < length; at += ssize_t(std::strlen(names + at)) + 1) {
        const QByteArray attribute(names + at);
        if (attribute.startsWith("system.posix_acl_") || attribute == kWholeSaveAttribute)
            continue;
        char value[1024];
        const ssize_t size = ::lgetxattr(name(path).constData(), attribute.constData(), value, sizeof value);
        shown << QString::fromLatin1(attribute + '=' + QByteArray(value, int(qMax<ssize_t>(size, 0))));
    }
    shown.sort();
    return shown.join(QLatin1Char('\n'));
}

// Everything of a file but its content, as ls -ln, getfacl and getfattr show it.
QString keptOf(const QString& path)
{
    struct stat st;
    if (::lstat(name(path).constData(), &st) != 0)
        return QStringLiteral("(gone)");
    return QStringLiteral("%1:%2 %3 [%4] {%5}")
        .arg(st.st_uid)
        .arg(st.st_gid)
        .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'))
        .arg(aclOf(path), attributesOf(path));
}

// The lab's folder where a scene is played: one whose file system keeps
// access-control lists, or one whose file system keeps none.
struct Place
{
    const char* what;
    QString lab;
    bool lists;
};

// The folder where a member's save in the scene may keep its new content and
// backup copy when the file's folder may not be written: her own.
QString dataHomeOf(const SharedFolder& scene, uid_t user)
{
    const QString home = scene.base() + "/homes/" + QString::number(user);
    if (!QFileInfo::exists(home)) {
        QDir().mkpath(home);
        ::chown(name(home).constData(), user, user);
        ::chmod(name(home).constData(), 0700);
    }
    return home;
}

// Whatever a save left beside the files of folder, or in the savers' own
// folders: it must leave nothing.
QStringList leftOver(const SharedFolder& scene, const QString& folder)
{
    QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("lumisto-"));
    QDirIterator homes(scene.base() + "/homes", QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (homes.hasNext())
        left << homes.next();
    return left;
}

} // namespace

// Colleagues' saves as they happen in a lab, each as a helper that is the
// member: before and after every save, the file's owner, group, mode, list
// and extended attributes are the same, and so is what every member can do
// with it, found by opening it as her. No save is refused, on a file system
// with lists or without, and none leaves anything behind.
TEST(SaveAccess, AFileKeepsEverythingButItsContentWhoeverSaves)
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

    const QString bruno = QString::number(kBruno);
    const QString dora = QString::number(kDora);
    const QString lab = QString::number(kLab);
    const QString imaging = QString::number(kImaging);
    // A colleague who left: no account holds the id any more.
    const QString departed = QStringLiteral("47399");
    enum class Folder { Lab, Locked, Standards };
    struct Scene
    {
        const char* what;
        Folder folder;
        const char* file;
        uid_t owner;
        gid_t group;
        mode_t mode;
        QString acl; // empty: the mode alone (a scene with a list needs a file system that keeps lists)
        std::vector<uid_t> savers;
        QString access; // every member's, before and after each save
        Writer writer;
        bool fromDirectory; // the savers' accounts come from a directory too
    };
    const Scene scenes[] = {
        {"Alma's private file, shared with Bruno by a named entry, saved by Bruno", Folder::Lab, "granted.csv", kAlma,
         kAlma, 0600, LabMembers::sharedWithBruno(), {kBruno}, LabMembers::sharedWithBrunoAccess(), Writer::Plain,
         false},
        {"Alma's world-writable scan in her own group, saved by Bruno and again by him", Folder::Lab, "scan.tif", kAlma,
         kAlma, 0666, {}, {kBruno, kBruno}, "alma rw, bruno rw, cleo rw, dora rw, eve rw", Writer::Plain, false},
        {"a shared file of the lab, saved by two members in turn", Folder::Lab, "shared.csv", kAlma, kLab, 0664, {},
         {kBruno, kCleo}, "alma rw, bruno rw, cleo rw, dora r-, eve r-", Writer::Plain, false},
        {"a shared file of the lab, saved by a member whose accounts come from a directory too", Folder::Lab,
         "directory.csv", kAlma, kLab, 0664, {}, {kBruno}, "alma rw, bruno rw, cleo rw, dora r-, eve r-",
         Writer::Plain, true},
        {"a file that denies Dora and grants the lab by name, saved by Bruno", Folder::Lab, "denied.csv", kAlma,
         kImaging, 0600, "user::rw-,user:" + dora + ":---,group::rw-,group:" + lab + ":rw-,mask::rw-,other::r--",
         {kBruno}, "alma rw, bruno rw, cleo rw, dora --, eve rw", Writer::Plain, false},
        {"Alma's file of the imaging group, kept from it and open to everyone else, saved by Bruno", Folder::Lab,
         "kept-from-imaging.csv", kAlma, kImaging, 0606, {}, {kBruno}, "alma rw, bruno rw, cleo rw, dora rw, eve --",
         Writer::Plain, false},
        {"a guest's file that the folder gave the lab's group, saved by Bruno", Folder::Lab, "guest.csv", kDora, kLab,
         0664, {}, {kBruno}, "alma rw, bruno rw, cleo rw, dora rw, eve r-", Writer::Plain, false},
        {"Bruno's file shared with the lab by a named group, saved by Alma", Folder::Lab, "named-group.csv", kBruno,
         kBruno, 0660, "user::rw-,group::r--,group:" + lab + ":rw-,mask::rw-,other::---", {kAlma},
         "alma rw, bruno rw, cleo rw, dora --, eve --", Writer::Plain, false},
        {"a lab file whose mask holds a named user back, saved by Alma", Folder::Lab, "masked.csv", kAlma, kLab,
         0640, "user::rw-,user:" + dora + ":rwx,group::rw-,mask::r--,other::---", {kAlma},
         "alma rw, bruno r-, cleo r-, dora r-, eve --", Writer::Plain, false},
        {"Alma's file naming a colleague who left, under an empty mask, saved by Alma", Folder::Lab, "departed.csv",
         kAlma, kLab, 0604, "user::rw-,user:" + departed + ":rw-,group::rw-,mask::---,other::r--", {kAlma},
         "alma rw, bruno --, cleo --, dora r-, eve r-", Writer::Plain, false},
        {"a file of the lab's whose mask is 0, which the imaging group writes as everyone else, saved by Eve",
         Folder::Lab, "unmasked.csv", kAlma, kLab, 0606,
         "user::rw-,group::rw-,group:" + imaging + ":rw-,mask::---,other::rw-", {kEve},
         "alma rw, bruno --, cleo --, dora rw, eve rw", Writer::Plain, false},
        {"Alma's file of the lab's, saved by the superuser", Folder::Lab, "by-root.csv", kAlma, kLab, 0644, {}, {0},
         "alma rw, bruno r-, cleo r-, dora r-, eve r-", Writer::Plain, false},
        {"a lab file in a folder Bruno may not write, saved by Bruno and then by Alma", Folder::Locked, "locked.csv",
         kAlma, kLab, 0664, {}, {kBruno, kAlma}, "alma rw, bruno rw, cleo rw, dora r-, eve r-", Writer::Plain,
         false},
        {"Alma's standard of her own group, shared with Bruno by a named entry, saved by Bruno", Folder::Standards,
         "", kAlma, kAlma, 0600, LabMembers::sharedWithBruno(), {kBruno}, LabMembers::sharedWithBrunoAccess(),
         Writer::Standard, false},
        {"Alma's data document of her own group, open to everyone, saved by Bruno and then by Cleo",
         Folder::Standards, "Applications.xml", kAlma, kAlma, 0666, {}, {kBruno, kCleo},
         "alma rw, bruno rw, cleo rw, dora rw, eve rw", Writer::DataDocument, false},
        {"Alma's report shared with Bruno by a named entry, printed again by Bruno and by Alma", Folder::Lab,
         "report.pdf", kAlma, kAlma, 0600, LabMembers::sharedWithBruno(), {kBruno, kAlma},
         LabMembers::sharedWithBrunoAccess(), Writer::Pdf, false},
        {"Alma's flat-field image of the lab, staged and moved into place by Bruno and by Alma", Folder::Lab,
         "flat.tif", kAlma, kLab, 0664, {}, {kBruno, kAlma}, "alma rw, bruno rw, cleo rw, dora r-, eve r-",
         Writer::Staged, false},
        {"Alma's table shared with Bruno by a named entry, exported by Bruno", Folder::Lab, "export.csv", kAlma,
         kAlma, 0600, LabMembers::sharedWithBruno(), {kBruno}, LabMembers::sharedWithBrunoAccess(),
         Writer::TableExport, false},
    };
    for (const Place& place : places) {
        const QString data = place.lab + "/data";
        makeFolder(data, 0, 0, 0755);
        makeFolder(data + "/Standards", 0, kLab, 02775);
        makeFolder(place.lab + "/locked", kAlma, kLab, 0755);
        for (const Scene& played : scenes) {
            if (!played.acl.isEmpty() && !place.lists)
                continue;
            SCOPED_TRACE(std::string(played.what) + ", " + place.what);
            const QString folder = played.folder == Folder::Lab  ? place.lab
                : played.folder == Folder::Locked                ? place.lab + "/locked"
                                                                 : data + "/Standards";
            const QString path = folder + "/"
                + (played.writer == Writer::Standard ? kLadder + StandardsManager::standardFileExtension()
                                                     : QString::fromLatin1(played.file));
            putFile(path, played.owner, played.group, played.mode, "the only copy\n");
            if (!played.acl.isEmpty())
                setAcl(path, played.acl);
            // Where the file system keeps them; its own list is not among them.
            ::lsetxattr(name(path).constData(), "user.lumisto.origin", "alma's bench", 12, 0);
            const QString kept = keptOf(path);
            ASSERT_EQ(LabMembers::accessOfEveryone(path).toStdString(), played.access.toStdString());
            for (const uid_t saver : played.savers) {
                SCOPED_TRACE("saved by " + std::to_string(saver));
                const QString failure = trySaveAs(saver, played.writer, path, data, dataHomeOf(scene, saver),
                                                  played.fromDirectory);
                EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
                if (played.writer == Writer::Plain)
                    EXPECT_EQ(bytesOf(path), "saved by " + QByteArray::number(saver) + '\n');
                else
                    EXPECT_NE(bytesOf(path), QByteArray("the only copy\n"));
                EXPECT_EQ(keptOf(path).toStdString(), kept.toStdString());
                EXPECT_EQ(LabMembers::accessOfEveryone(path).toStdString(), played.access.toStdString());
                EXPECT_EQ(leftOver(scene, folder), QStringList());
                EXPECT_FALSE(QFileInfo::exists(path + ".part"));
            }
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
