// The stores work on private copies of the settings files. Whatever happens
// to the copies or their folder, no stored key is lost; where no copy can be
// made the stores read the real files and refuse to write; and a read meets
// the very file that a write writes, however the name is spelled.
#include "settings/Settings.h"

#include "ScopedVariable.h"
#include "ReportedFailures.h"
#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray bytesOf(const QString& file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

std::unique_ptr<Settings> newSettings()
{
    return std::make_unique<Settings>(kSettingsOrganizationName, kSettingsApplicationName);
}

void setUserValue(const char* key, int value)
{
    newSettings()->setUserValue(QStringLiteral("Test"), QLatin1String(key), value);
}

// The folder this process keeps its copies in for the present home, found
// through the process's own descriptor of it (not the one of the lock file in
// it). Earlier tests of the same process may still hold the folders of their
// own homes or runtime folders open; those are not this test's.
QString copiesFolder()
{
    const QString home = QDir::homePath() + QStringLiteral("/");
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        const ssize_t length =
            ::readlink(QFile::encodeName(descriptors.filePath(fd)).constData(), target, sizeof target - 1);
        const QString name = length > 0 ? QFile::decodeName(QByteArray(target, int(length))) : QString();
        if (name.startsWith(home) && name.contains(QStringLiteral("/lumisto-settings/"))
            && !name.endsWith(QStringLiteral(" (deleted)"))
            && !name.endsWith(QStringLiteral("/.lock")))
            return name;
    }
    return QString();
}

// The copies of settings files in the folder of copies that hold the text.
QStringList copiesHolding(const QByteArray& text)
{
    QStringList found;
    QDirIterator it(copiesFolder(), {QStringLiteral("*.ini")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString copy = it.next();
        if (bytesOf(copy).contains(text))
            found.append(copy);
    }
    return found;
}

} // namespace

// The folder of copies or a copy goes or changes behind the store's back, both
// between two settings objects and while one holds values not yet written.
TEST(SettingsCopies, EveryKeyIsKeptWhateverBefallsTheCopies)
{
    const ScopedVariable noRuntime("XDG_RUNTIME_DIR", QByteArray());
    struct Case
    {
        const char* what;
        void (*befall)();
    };
    const Case cases[] = {
        {"the folder of copies taken away", [] { ASSERT_TRUE(QDir(copiesFolder()).removeRecursively()); }},
        {"the folder taken away and made again, open to all, with a link in it",
         [] {
             const QString folder = copiesFolder();
             ASSERT_TRUE(QDir(folder).removeRecursively());
             ASSERT_TRUE(QDir().mkpath(folder));
             ::chmod(QFile::encodeName(folder).constData(), 0777);
             TemporaryHome::writeFile(QFileInfo(folder).absolutePath() + "/elsewhere.txt", "kept\n");
             for (const char* scope : {"/1", "/2"}) {
                 ASSERT_TRUE(QDir().mkpath(folder + scope + "/Varnel"));
                 ASSERT_TRUE(QFile::link(QFileInfo(folder).absolutePath() + "/elsewhere.txt",
                                         folder + scope + "/Varnel/Lumisto.ini"));
             }
         }},
        {"the user's copy taken away",
         [] {
             const QStringList copies = copiesHolding("[Test]");
             ASSERT_EQ(copies.size(), 1);
             ASSERT_TRUE(QFile::remove(copies[0]));
         }},
        {"the user's copy changed",
         [] {
             const QStringList copies = copiesHolding("[Test]");
             ASSERT_EQ(copies.size(), 1);
             TemporaryHome::writeFile(copies[0], "[Test]\na=9\n");
         }},
    };
    for (const Case& c : cases) {
        for (const bool storeAlive : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (storeAlive ? ", while a store holds a change" : ""));
            TemporaryHome home;
            ReportedFailures reported;
            setUserValue("a", 1);
            setUserValue("b", 2);
            ASSERT_FALSE(copiesFolder().isEmpty());
            ASSERT_TRUE(copiesFolder().startsWith(home.path("home/.cache/lumisto-settings/")));
            {
                const std::unique_ptr<Settings> alive = newSettings();
                if (storeAlive)
                    alive->setUserValue(QStringLiteral("Test"), QStringLiteral("c"), 3);
                c.befall();
                if (!storeAlive)
                    setUserValue("c", 3);
            }
            EXPECT_EQ(TemporaryHome::storedValue(home.userIni(), "Test/a").toInt(), 1);
            EXPECT_EQ(TemporaryHome::storedValue(home.userIni(), "Test/b").toInt(), 2);
            EXPECT_EQ(TemporaryHome::storedValue(home.userIni(), "Test/c").toInt(), 3);
            EXPECT_EQ(newSettings()->userValue(QStringLiteral("Test"), QStringLiteral("a")).toInt(), 1);
            EXPECT_TRUE(reported.messages.isEmpty()) << qPrintable(reported.messages.value(0));
            // A folder that is no longer the store's own is never written into.
            const QString elsewhere = home.path("home/.cache/lumisto-settings/elsewhere.txt");
            if (QFileInfo::exists(elsewhere))
                EXPECT_EQ(bytesOf(elsewhere), "kept\n");
            // The folder in use is the user's alone.
            struct stat info;
            ASSERT_EQ(::stat(QFile::encodeName(copiesFolder()).constData(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0700u);
        }
    }
}

// Neither the runtime folder nor the cache can hold a folder (both are files).
TEST(SettingsCopies, WithNoPlaceForCopiesValuesReadAsStoredAndAWriteIsRefusedOnce)
{
    TemporaryHome home;
    TemporaryHome::writeFile(home.userIni(), "[Test]\na=1\n");
    TemporaryHome::writeFile(home.path("config/Varnel.ini"), "[Test]\nshared=4\n");
    TemporaryHome::writeFile(home.machineIni(), "[Imager]\nDefault%20Imager=3\n[Test]\na=8\nmachine=5\n");
    TemporaryHome::writeFile(home.path("runtime"), "not a folder");
    TemporaryHome::writeFile(home.path("cache"), "not a folder");
    const ScopedVariable runtime("XDG_RUNTIME_DIR", QFile::encodeName(home.path("runtime")));
    const ScopedVariable cache("XDG_CACHE_HOME", QFile::encodeName(home.path("cache")));
    // A folder of copies this process may already have goes.
    if (!copiesFolder().isEmpty())
        ASSERT_TRUE(QDir(copiesFolder()).removeRecursively());
    const QByteArray user = bytesOf(home.userIni());
    const QByteArray machine = bytesOf(home.machineIni());
    ReportedFailures reported;
    {
        const std::unique_ptr<Settings> settings = newSettings();
        EXPECT_EQ(settings->userValue("Test", "a").toInt(), 1);
        EXPECT_EQ(settings->userValue("Test", "shared").toInt(), 4);
        EXPECT_EQ(settings->userValue("Test", "machine").toInt(), 5) << "the machine-wide value shows through";
        EXPECT_EQ(settings->systemValue("Imager", "Default Imager").toInt(), 3);
        EXPECT_EQ(settings->systemValue("Test", "a").toInt(), 8);
        settings->setUserValue("Test", "b", 2);
        settings->setSystemValue("Test", "b", 2);
        // Until it is written the object sees its own change.
        EXPECT_EQ(settings->userValue("Test", "b").toInt(), 2);
    }
    setUserValue("c", 3);
    // Once for each file, the machine-wide one first.
    EXPECT_EQ(reported.messages.size(), 2) << qPrintable(reported.messages.join('\n'));
    EXPECT_TRUE(reported.messages.value(0).contains(home.path("data/Varnel/Lumisto.ini")));
    EXPECT_TRUE(reported.messages.value(1).contains(home.userIni()));
    EXPECT_EQ(bytesOf(home.userIni()), user);
    EXPECT_EQ(bytesOf(home.machineIni()), machine);
    // What was refused is not read back; what is stored still is.
    const std::unique_ptr<Settings> later = newSettings();
    EXPECT_FALSE(later->containsUserValue("Test", "b"));
    EXPECT_FALSE(later->containsUserValue("Test", "c"));
    EXPECT_FALSE(later->containsSystemValue("Test", "b"));
    EXPECT_EQ(later->userValue("Test", "a").toInt(), 1);
}

// The settings file or its folder is spelled in ways that a reading of the
// name as text would take elsewhere than the kernel does.
TEST(SettingsCopies, AReadAndAWriteMeetTheSameFile)
{
    struct Case
    {
        const char* what;
        bool spelledFolder; // a config folder spelled <link>/../cfg, else a link to a name that is not UTF-8
    };
    for (const Case& c : {Case{"a link to a name that is not UTF-8", false}, Case{"<link>/../cfg", true}}) {
        SCOPED_TRACE(c.what);
        TemporaryHome home;
        ReportedFailures reported;
        QByteArray real;
        std::unique_ptr<ScopedVariable> config;
        if (!c.spelledFolder) {
            real = QFile::encodeName(home.path("home/")) + "notes-\xff\xfe.ini";
            ASSERT_TRUE(QDir().mkpath(home.path("config/Varnel")));
            ASSERT_EQ(::symlink(real.constData(), QFile::encodeName(home.userIni()).constData()), 0);
        } else {
            // The kernel takes ".." on the folder the link leads to; as text it
            // would lead to <home>/cfg, which holds a file of its own.
            ASSERT_TRUE(QDir().mkpath(home.path("deep/sub")));
            ASSERT_TRUE(QDir().mkpath(home.path("deep/cfg/Varnel")));
            ASSERT_TRUE(QFile::link(home.path("deep/sub"), home.path("link")));
            TemporaryHome::writeFile(home.path("cfg/Varnel/Lumisto.ini"), "[Test]\na=7\n");
            config = std::make_unique<ScopedVariable>("XDG_CONFIG_HOME", QFile::encodeName(home.path("link/../cfg")));
            real = QFile::encodeName(home.path("deep/cfg/Varnel/Lumisto.ini"));
        }
        {
            const int fd = ::open(real.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::write(fd, "[Test]\na=1\n", 11), 11);
            ::close(fd);
        }
        EXPECT_EQ(newSettings()->userValue("Test", "a").toInt(), 1);
        setUserValue("b", 2);
        EXPECT_TRUE(reported.messages.isEmpty()) << qPrintable(reported.messages.value(0));
        const int fd = ::open(real.constData(), O_RDONLY);
        ASSERT_GE(fd, 0);
        char buffer[256] = {};
        ASSERT_GT(::read(fd, buffer, sizeof buffer - 1), 0);
        ::close(fd);
        EXPECT_STREQ(buffer, "[Test]\na=1\nb=2\n");
        if (!c.spelledFolder) {
            EXPECT_TRUE(QFileInfo(home.userIni()).isSymLink());
            // (A name that is no text is beyond the temporary folder's clean-up.)
            ::unlink(real.constData());
        } else {
            EXPECT_EQ(bytesOf(home.path("cfg/Varnel/Lumisto.ini")), "[Test]\na=7\n");
        }
    }
}
