#include "saving/Descriptor.h"
#include "settings/DataFolders.h"
#include "settings/FKSettings.h"
#include "settings/RememberedFolder.h"
#include "settings/Settings.h"
#include "settings/SettingsTurn.h"
#include "StalledShare.h"
#include "TemporaryHome.h"
#include "TestMounts.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QValidator>

#include <functional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t modeOf(const QString& path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

} // namespace

TEST(DataFolders, ExpandsTheFirstEnvironmentReference)
{
    qputenv("LUMISTO_TEST_A", "/alpha");
    qputenv("LUMISTO_TEST_B", "/beta");
    qunsetenv("LUMISTO_TEST_NOPE");
    const std::pair<const char*, const char*> cases[] = {
        {"%LUMISTO_TEST_A%/Documents", "/alpha/Documents"},
        {"%LUMISTO_TEST_A%/%LUMISTO_TEST_B%", "/alpha/%LUMISTO_TEST_B%"},
        {"x%LUMISTO_TEST_B%y", "x/betay"},
        {"100% sure", "100% sure"},
        {"%LUMISTO_TEST_NOPE%x", "x"},
        {"no reference", "no reference"},
        {"%%tail", "tail"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(expandEnvironmentVariable(c.first), QString(c.second)) << c.first;
    qunsetenv("LUMISTO_TEST_A");
    qunsetenv("LUMISTO_TEST_B");
}

TEST(DataFolders, FoldersFollowTheEnvironment)
{
    TemporaryHome home;
    EXPECT_EQ(commonAppDataDir(), home.path("data"));
    EXPECT_EQ(commonAppDataMakerDir(), home.root());
    EXPECT_EQ(userAppDataDir(), home.path("config"));
    EXPECT_EQ(userAppDataProductDir(), home.path("config/Varnel/Lumisto"));
    EXPECT_EQ(personalDir(), home.path("home/Documents"));

    qunsetenv("LUMISTO_DATA_DIR");
    EXPECT_EQ(commonAppDataDir(), home.path("home/.local/share/Varnel/Lumisto"));
    EXPECT_EQ(commonAppDataMakerDir(), home.path("home/.local/share/Varnel"));
    EXPECT_NE(commonAppDataDir(), userAppDataProductDir());
}

TEST(DataFolders, NearestExistingFolder)
{
    TemporaryHome home;
    ASSERT_TRUE(QDir().mkpath(home.path("a")));
    TemporaryHome::writeFile(home.path("a/file.scn"), "x");
    EXPECT_EQ(nearestExistingDir(home.path("a")), home.path("a"));
    EXPECT_EQ(nearestExistingDir(home.path("a/b/c")), home.path("a"));
    EXPECT_EQ(nearestExistingDir(home.path("a/b/../b/c/")), home.path("a"));
    EXPECT_EQ(nearestExistingDir(home.path("a/file.scn")), home.path("a"));
    EXPECT_EQ(nearestExistingDir(""), "");
    EXPECT_EQ(nearestExistingDir("/"), "/");
}

// Every folder the program remembers for its dialogs is kept with the medium
// it lay on. Once its share is unmounted, the empty mount point left behind
// (or the disk below it) is not the folder: the dialog starts in the
// documents folder, never where a save would land on the local disk beneath
// the share. A folder deleted on its medium still gives its nearest parent
// there, and the share mounted again gives the folder again. A folder stored
// before media were kept, or over whose medium another program wrote a
// folder, may be such a mount point: it is taken only while it answers as
// itself.
TEST(DataFolders, ARememberedFolderIsUsedOnlyOnItsMedium)
{
    TemporaryHome home;
    SmallDisk share(256);
    if (!share.isMounted())
        GTEST_SKIP() << qPrintable(share.whyNotMounted());
    struct Remembered
    {
        const char* what;
        const char* key;
        std::function<void(const QString&)> remember;
        std::function<RememberedFolder()> folder;
    };
    const Remembered remembered[] = {
        {"last save folder", "Main/DiskLastSaveDir", [](const QString& f) { FKSettings().setDiskLastSaveDir(f); },
         [] { return diskLastSaveFolder(); }},
        {"last open folder", "Main/DiskLastOpenDir", [](const QString& f) { FKSettings().setDiskLastOpenDir(f); },
         [] { return diskLastOpenFolder(); }},
        {"import folder", "Main/LastImportDir", [](const QString& f) { FKSettings().setLastImportDir(f); },
         [] { return lastImportFolder(); }},
    };
    const QString deep = share.path("runs/2026");
    for (const Remembered& r : remembered) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(QDir().mkpath(deep));
        for (const QString& folder : {share.path(), deep}) {
            r.remember(folder);
            EXPECT_EQ(nearestExistingDir(r.folder()), folder);
        }
        ASSERT_TRUE(QDir(share.path("runs")).removeRecursively());
        EXPECT_EQ(nearestExistingDir(r.folder()), share.path());

        ASSERT_TRUE(share.unmount());
        EXPECT_EQ(nearestExistingDir(r.folder()), personalDir());
        r.remember(share.path());
        const RememberedFolder mountPoint = r.folder();
        ASSERT_TRUE(share.mountAgain()) << qPrintable(share.whyNotMounted());
        // Nor is the share the empty folder it was mounted over.
        EXPECT_EQ(nearestExistingDir(mountPoint), personalDir());

        // Stored without a medium, or with one kept for another folder.
        r.remember(home.path("home"));
        {
            Settings settings(QStringLiteral("Varnel"), QStringLiteral("Lumisto"));
            const QStringList key = QString::fromLatin1(r.key).split(QLatin1Char('/'));
            settings.setUserValue(key.at(0), key.at(1), deep);
        }
        EXPECT_EQ(r.folder().folder, deep);
        EXPECT_FALSE(r.folder().medium.isKnown());
        EXPECT_EQ(nearestExistingDir(r.folder()), personalDir());
        const QString older = home.path("home/older");
        ASSERT_TRUE(QDir().mkpath(older));
        {
            Settings settings(QStringLiteral("Varnel"), QStringLiteral("Lumisto"));
            const QStringList key = QString::fromLatin1(r.key).split(QLatin1Char('/'));
            settings.setUserValue(key.at(0), key.at(1), older);
        }
        EXPECT_FALSE(r.folder().medium.isKnown());
        EXPECT_EQ(nearestExistingDir(r.folder()), older);

        // Without its medium a folder is taken only while it answers as
        // itself, never climbed to the folder above it: that may be the
        // empty mount point of a share that left, on the home's disk.
        ASSERT_TRUE(QDir().mkpath(deep));
        const struct
        {
            const char* what;
            QString folder;
            bool shareLeft;
            QString startsIn;
        } withoutMedium[] = {
            {"a folder of the share", deep, false, deep},
            {"a folder gone from the home's disk", home.path("home/older/gone"), false, personalDir()},
            {"a folder of a share that left", deep, true, personalDir()},
        };
        for (const auto& w : withoutMedium) {
            SCOPED_TRACE(w.what);
            {
                Settings settings(QStringLiteral("Varnel"), QStringLiteral("Lumisto"));
                const QStringList key = QString::fromLatin1(r.key).split(QLatin1Char('/'));
                settings.setUserValue(key.at(0), key.at(1), w.folder);
            }
            if (w.shareLeft)
                ASSERT_TRUE(share.unmount());
            ASSERT_FALSE(r.folder().medium.isKnown());
            EXPECT_EQ(nearestExistingDir(r.folder()), w.startsIn);
            if (w.shareLeft)
                ASSERT_TRUE(share.mountAgain()) << qPrintable(share.whyNotMounted());
        }
    }
}

TEST(DataFolders, FileNameValidator)
{
    const QString longest(kMaxFileNameLength, QLatin1Char('n'));
    const QString good[] = {"gel 1", "a  b", "x.y", "...", ".hidden", "Gel-2024 (3)", QString::fromUtf8("Blot ü 漢"), longest};
    for (const QString& name : good)
        EXPECT_TRUE(isValidFileName(name)) << name.toStdString();

    const QString bad[] = {
        "", " a", "a ", "a/b", "a\\b", "a:b", "a*b", "a?b", "a\"b", "a<b", "a>b", "a|b", ".", "..", "../x",
        "a\nb", "a\n", "a\tb", QString("a") + QChar(0) + "b", longest + "n", "/etc/passwd",
    };
    for (const QString& name : bad)
        EXPECT_FALSE(isValidFileName(name)) << name.toStdString();

    QLineEdit edit;
    setFileNameValidator(&edit);
    EXPECT_EQ(edit.maxLength(), kMaxFileNameLength);
    ASSERT_NE(edit.validator(), nullptr);
    const auto state = [&edit](QString text) {
        int position = text.size();
        return edit.validator()->validate(text, position);
    };
    EXPECT_EQ(state("gel 1"), QValidator::Acceptable);
    EXPECT_EQ(state("a/b"), QValidator::Invalid);
    EXPECT_NE(state(".."), QValidator::Acceptable);
    EXPECT_NE(state("gel "), QValidator::Acceptable);
    setFileNameValidator(nullptr);
}

TEST(DataFolders, ConfinedPathsStayInTheirFolder)
{
    EXPECT_EQ(confinedFilePath("/data/Standards", "Protein ladder.std"), "/data/Standards/Protein ladder.std");
    EXPECT_EQ(confinedFilePath("/data/Standards/", "x"), "/data/Standards/x");
    EXPECT_EQ(confinedFilePath("/", "x"), "/x");
    for (const char* name : {"..", "../x", "/etc/passwd", "a/b", "", " x", "."})
        EXPECT_TRUE(confinedFilePath("/data/Standards", name).isEmpty()) << name;
    EXPECT_TRUE(confinedFilePath("", "x").isEmpty());
}

TEST(DataFolders, PlantedLinksDoNotLeadOutOfTheFolder)
{
    // Another account with write access to the shared data root plants links
    // where the program will write a standard or make a device's folder.
    TemporaryHome home;
    ASSERT_TRUE(createCommonAppDataDirs());
    const QString root = commonAppDataDir();
    const QString outside = home.path("outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    TemporaryHome::writeFile(outside + "/victim.txt", "keep");
    ASSERT_TRUE(createCommonAppDataSubdir("Standards"));
    const QString standards = root + "/Standards";
    TemporaryHome::writeFile(standards + "/real.std", "standard");
    ASSERT_TRUE(QFile::link(outside + "/victim.txt", standards + "/file link.std"));
    ASSERT_TRUE(QFile::link(outside + "/new.txt", standards + "/dangling.std"));
    ASSERT_TRUE(QFile::link(standards + "/real.std", standards + "/inner link.std"));
    ASSERT_TRUE(QFile::link(outside, root + "/PNV"));
    ASSERT_TRUE(QFile::link(standards, root + "/Inner"));

    EXPECT_TRUE(confinedFilePath(standards, "file link.std").isEmpty());
    EXPECT_TRUE(confinedFilePath(standards, "dangling.std").isEmpty());
    EXPECT_EQ(confinedFilePath(standards, "inner link.std"), standards + "/inner link.std");
    EXPECT_EQ(confinedFilePath(standards, "real.std"), standards + "/real.std");
    EXPECT_EQ(confinedFilePath(standards, "new.std"), standards + "/new.std");
    EXPECT_TRUE(confinedFilePath(root, "PNV").isEmpty());

    EXPECT_FALSE(createCommonAppDataSubdir("PNV"));
    EXPECT_FALSE(createCommonAppDataSubdir("PNV/CX-1234"));
    EXPECT_FALSE(QFileInfo::exists(outside + "/CX-1234")) << "nothing is made outside";
    EXPECT_FALSE(createCommonAppDataSubdir("Standards/real.std")) << "not a folder";
    EXPECT_TRUE(createCommonAppDataSubdir("Inner/Sub")) << "a link that stays inside is followed";
    EXPECT_TRUE(QFileInfo(standards + "/Sub").isDir());

    // A data root that is itself a link (to a larger disk, say) is the root.
    const QString moved = home.path("bigdisk");
    ASSERT_TRUE(QDir().mkpath(moved));
    ASSERT_TRUE(QFile::link(moved, home.path("linked root")));
    qputenv("LUMISTO_DATA_DIR", QFile::encodeName(home.path("linked root")));
    EXPECT_TRUE(createCommonAppDataSubdir("Standards"));
    EXPECT_TRUE(QFileInfo(moved + "/Standards").isDir());
    EXPECT_EQ(confinedFilePath(commonAppDataDir() + "/Standards", "x.std"), commonAppDataDir() + "/Standards/x.std");
}

TEST(DataFolders, CreatesTheDataFoldersOnce)
{
    TemporaryHome home;
    qputenv("LUMISTO_DATA_DIR", QFile::encodeName(home.path("common/Varnel/Lumisto")));
    ASSERT_TRUE(createCommonAppDataDirs());
    EXPECT_TRUE(QFileInfo(home.path("common/Varnel/Lumisto")).isDir());

    // A second call leaves what exists as it is.
    ASSERT_EQ(::chmod(QFile::encodeName(home.path("common/Varnel/Lumisto")).constData(), 0700), 0);
    EXPECT_TRUE(createCommonAppDataDirs());
    EXPECT_EQ(modeOf(home.path("common/Varnel/Lumisto")), 0700u);

    EXPECT_TRUE(createCommonAppDataSubdir("Standards"));
    EXPECT_TRUE(createCommonAppDataSubdir("PNV/CX-1234"));
    EXPECT_TRUE(createCommonAppDataSubdir("PNV/CX-1234"));
    EXPECT_TRUE(QFileInfo(home.path("common/Varnel/Lumisto/PNV/CX-1234")).isDir());

    for (const char* name : {"", "..", "../escape", "PNV/../../escape", "/abs", "a//b", "a/", "x\\..\\y"})
        EXPECT_FALSE(createCommonAppDataSubdir(name)) << name;
    EXPECT_FALSE(QFileInfo::exists(home.path("common/Varnel/escape")));
    EXPECT_FALSE(QFileInfo::exists(home.path("common/escape")));

    // A data root that cannot be made is reported.
    TemporaryHome::writeFile(home.path("blocker"), "not a folder");
    qputenv("LUMISTO_DATA_DIR", QFile::encodeName(home.path("blocker/Lumisto")));
    EXPECT_FALSE(createCommonAppDataDirs());
    EXPECT_FALSE(createCommonAppDataSubdir("Standards"));
}

TEST(DataFolders, NothingCreatedIsWritableByOthers)
{
    TemporaryHome home;
    const mode_t previous = ::umask(0);
    ASSERT_TRUE(createCommonAppDataDirs());
    ASSERT_TRUE(createCommonAppDataSubdir("Ombrion/SN-7/Flat"));
    {
        FKSettings settings;
        settings.initDefaults();
        settings.setRecentFileList({"/data/x.scn"});
    }
    // A settings file that an earlier version left open to everybody keeps
    // its mode when it is written: a save changes a file's content alone.
    const QString open = home.path("data/Varnel/Lumisto.ini");
    TemporaryHome::writeFile(open, "[Imager]\nDefault%20Imager=1\n");
    ::chmod(QFile::encodeName(open).constData(), 0666);
    TemporaryHome::expireCachedCopy(open);
    FKSettings().setDefaultImager(3);
    ::umask(previous);
    EXPECT_EQ(QFileInfo(open).permissions() & QFileDevice::WriteOther, QFileDevice::WriteOther);

    int checked = 0;
    QDirIterator it(home.root(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path == open)
            continue;
        struct stat info;
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & S_IWOTH, 0u) << path.toStdString();
        if (S_ISREG(info.st_mode)) {
            EXPECT_EQ(info.st_mode & 0111, 0u) << path.toStdString();
        }
        ++checked;
    }
    EXPECT_GE(checked, 8);
}

// A lab's data root is a folder its group writes to. Under the usual umask
// the folders the program makes there, and the machine-wide settings in them,
// stay the group's to write, so that the first member to start the program
// locks no one out; in a folder of the user's own nothing is opened up.
TEST(DataFolders, FoldersMadeInAGroupsFolderAreTheGroupsToo)
{
    const struct
    {
        const char* what;
        mode_t root;
        mode_t folders;
        mode_t settings;
    } cases[] = {
        {"a lab's data root", 02775, 02775, 0664},
        {"a data root of the user's own", 0755, 0755, 0644},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryHome home;
        const QString root = home.path("lab");
        ASSERT_TRUE(QDir().mkpath(root));
        ASSERT_EQ(::chmod(QFile::encodeName(root).constData(), c.root), 0);
        qputenv("LUMISTO_DATA_DIR", QFile::encodeName(root));
        const mode_t previous = ::umask(022);
        EXPECT_TRUE(createCommonAppDataSubdir("Ombrion/SN-7"));
        FKSettings().setDefaultImager(3);
        ::umask(previous);
        EXPECT_EQ(modeOf(root + "/Ombrion"), c.folders);
        EXPECT_EQ(modeOf(root + "/Ombrion/SN-7"), c.folders);
        EXPECT_EQ(modeOf(root + "/Varnel"), c.folders);
        EXPECT_EQ(modeOf(root + "/Varnel/Lumisto.ini"), c.settings);
    }
}

// A folder that another group writes to, without the set-group bit (a shared
// temporary folder, a lab folder set up without it), gives a new folder the
// user's own group, which it never let write: nothing made there is opened
// to that group.
TEST(DataFolders, FoldersMadeInAnotherGroupsFolderStayTheUsers)
{
    TemporaryHome home;
    const QString root = home.path("lab");
    ASSERT_TRUE(QDir().mkpath(root));
    const QByteArray rootName = QFile::encodeName(root);
    // A group the process is not in: its folders get the process's own.
    const gid_t other = ::getegid() + 4321;
    if (::chown(rootName.constData(), uid_t(-1), other) != 0)
        GTEST_SKIP() << "giving a folder another group takes the superuser";
    ASSERT_EQ(::chmod(rootName.constData(), 0775), 0);
    qputenv("LUMISTO_DATA_DIR", rootName);
    const mode_t previous = ::umask(022);
    EXPECT_TRUE(createCommonAppDataSubdir("Ombrion/SN-7"));
    FKSettings().setDefaultImager(3);
    ::umask(previous);
    EXPECT_EQ(modeOf(root + "/Ombrion"), 0755u);
    EXPECT_EQ(modeOf(root + "/Ombrion/SN-7"), 0755u);
    EXPECT_EQ(modeOf(root + "/Varnel"), 0755u);
    EXPECT_EQ(modeOf(root + "/Varnel/Lumisto.ini"), 0644u);
}

// A folder remembered while its share was slow to answer gets its medium once
// the look ends, written to the user's file at once. Where another program
// holds that file then, the medium is held and written at the next chance;
// it is the program's own note, never told as a change of the user's that
// could not be saved.
TEST(DataFolders, AMediumFoundLateIsStoredAtOnceAndNeverToldAsTheUsers)
{
    TemporaryHome home;
    StalledShare share;
    if (!share.isMounted())
        GTEST_SKIP() << qPrintable(share.whyNotMounted());
    ASSERT_TRUE(QDir().mkpath(share.source(QStringLiteral("gels"))));
    const QString folder = share.path(QStringLiteral("gels"));
    const QString mediumKey = QStringLiteral("Main/DiskLastOpenDirMedium");
    for (const bool fileHeld : {false, true}) {
        SCOPED_TRACE(fileHeld ? "the user's file held by another program" : "the user's file free");
        share.stall(std::chrono::minutes(3));
        FKSettings().setDiskLastOpenDir(folder);
        ASSERT_FALSE(diskLastOpenFolder().medium.isKnown());
        ASSERT_TRUE(TemporaryHome::storedValue(home.userIni(), mediumKey).toStringList().isEmpty());
        UniqueFd turn;
        if (fileHeld) {
            {
                SettingsTurn earlier;
                ASSERT_EQ(earlier.takeFor(home.userIni(), SettingsTurn::Scope::UsersOwn, 1000),
                          SettingsTurn::Outcome::Taken);
            }
            const QFileInfo file(home.userIni());
            turn = UniqueFd(::open(QFile::encodeName(file.absolutePath() + QStringLiteral("/.") + file.fileName()
                                                     + QStringLiteral(".turn"))
                                       .constData(),
                                   O_RDWR | O_CLOEXEC));
            ASSERT_TRUE(turn.valid());
            ASSERT_EQ(::flock(turn.get(), LOCK_EX), 0);
        }

        share.resume();
        QElapsedTimer timer;
        timer.start();
        while (!diskLastOpenFolder().medium.isKnown() && timer.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(diskLastOpenFolder().medium.isKnown());
        EXPECT_EQ(TemporaryHome::storedValue(home.userIni(), mediumKey).toStringList().isEmpty(), fileHeld);
        EXPECT_TRUE(Settings::filesWithUnwrittenChanges().isEmpty()) << "the medium told as the user's change";

        turn = UniqueFd();
        Settings::writeHeldChanges();
        EXPECT_FALSE(Settings::holdsChanges());
        EXPECT_FALSE(TemporaryHome::storedValue(home.userIni(), mediumKey).toStringList().isEmpty());
    }
    EXPECT_FALSE(share.wasReleasedByWatchdog());
}
