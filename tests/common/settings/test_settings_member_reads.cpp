// Members of a lab reading the machine-wide settings while another member's
// program writes them: a member who may read the file but not write it reads
// one whole version too; a start that sets its defaults is held up by no
// other member's turn and by a save stalled halfway for no more than about a
// second, goes on with what it could read, writes no default over a value it
// could not see, and what it could not write is written once the turn is free.
#include "settings/FKSettings.h"
#include "settings/Settings.h"
#include "settings/SettingsTurn.h"

#include "HeldInPlaceWrite.h"
#include "OnBusyLock.h"
#include "SharedFolder.h"
#include "TemporaryHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kReaderVariable[] = "LUMISTO_TEST_MEMBER_READER";
constexpr char kWaitVariable[] = "LUMISTO_TEST_MEMBER_READER_WAITS";
constexpr char kDefaultsVariable[] = "LUMISTO_TEST_MEMBER_READER_SETS_DEFAULTS";
constexpr char kHeldVariable[] = "LUMISTO_TEST_MEMBER_READER_WRITES_HELD";

// A machine-wide file of one member's version ("old" or "new"), the two of
// one size: half of one written over the other still parses.
QByteArray version(const char* which)
{
    QByteArray text = QByteArray("[lab]\nfirst=") + which + "\n";
    for (int i = 0; i < 200; ++i)
        text += "key" + QByteArray::number(i) + "=value " + QByteArray::number(i) + "\n";
    return text + "last=" + which + "\n";
}

// The lab's machine-wide file with its own imager values, as a colleague
// saves it ("old" or "new", of one size: the colleague changes the readout
// timeout).
QByteArray labVersion(const char* which)
{
    const QByteArray timeout = qstrcmp(which, "new") == 0 ? "1700" : "1500";
    return "[Imager]\nDefault%20Imager=4\nBrannocBusyWaitDuringReadout=true\nBrannocReadoutTimeout=" + timeout
        + "\n\n[Main]\nDeveloperCode=4242\n\n" + version(which);
}

void say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

void awaitLine()
{
    char line[64];
    if (!std::fgets(line, sizeof line, stdin))
        ADD_FAILURE() << "the test went away";
}

// The test's side of a reader in another process.
class Reader
{
public:
    Reader(const QHash<QString, QString>& variables)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (auto it = variables.cbegin(); it != variables.cend(); ++it)
            environment.insert(it.key(), it.value());
        mChild.setProcessEnvironment(environment);
        mChild.setProcessChannelMode(QProcess::MergedChannels);
        mChild.start(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
                     {QStringLiteral("--gtest_filter=SettingsMemberReadsHelper.ReadsAndWrites")});
    }
    ~Reader()
    {
        if (mChild.state() != QProcess::NotRunning) {
            mChild.kill();
            mChild.waitForFinished();
        }
    }

    // Waits for a line the reader says; false when it ended first.
    bool awaits(const QByteArray& line)
    {
        while (!mOutput.contains(line + '\n')) {
            if (!mChild.waitForReadyRead(60000))
                return false;
            mOutput += mChild.readAll();
        }
        return true;
    }
    void go() { mChild.write("GO\n"); }
    // What the reader read: "first|last|milliseconds".
    QByteArray read() const
    {
        const int at = mOutput.indexOf("READ|");
        return at < 0 ? QByteArray() : mOutput.mid(at + 5, mOutput.indexOf('\n', at) - at - 5);
    }
    int finish()
    {
        EXPECT_TRUE(mChild.waitForFinished(60000));
        mOutput += mChild.readAll();
        return mChild.exitStatus() == QProcess::NormalExit ? mChild.exitCode() : -1;
    }
    QByteArray output() const { return mOutput; }

private:
    QProcess mChild;
    QByteArray mOutput;
};

QVariant storedValue(const QString& file, const QString& key)
{
    return TemporaryHome::storedValue(file, key);
}

// The lab's machine-wide file (content given) in a data folder only its
// owner may write, with the turn the writing member's program made beside
// it (not a reader's to open), and the home of a member who may only read it.
struct ReadOnlyMemberScene
{
    explicit ReadOnlyMemberScene(const QByteArray& content)
    {
        scene.makeFolder(data, 0, 0755);
        scene.makeFolder(data + QStringLiteral("/Varnel"), 0, 0755);
        TemporaryHome::writeFile(ini, content);
        EXPECT_EQ(::chmod(QFile::encodeName(ini).constData(), 0644), 0);
        SettingsTurn made;
        EXPECT_EQ(made.takeFor(ini, SettingsTurn::Scope::Shared, 1000), SettingsTurn::Outcome::Taken);
        scene.makeFolder(own, SharedFolder::kOtherUser, 0700);
    }

    // The reader's environment, with more variables of its own.
    QHash<QString, QString> reader(QHash<QString, QString> variables) const
    {
        variables.insert(QLatin1String(kReaderVariable), QString::number(SharedFolder::kOtherUser));
        variables.insert(QStringLiteral("HOME"), own);
        variables.insert(QStringLiteral("XDG_CONFIG_HOME"), own + QStringLiteral("/.config"));
        variables.insert(QStringLiteral("XDG_CACHE_HOME"), own + QStringLiteral("/.cache"));
        variables.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString());
        variables.insert(QStringLiteral("LUMISTO_DATA_DIR"), data);
        return variables;
    }

    SharedFolder scene;
    const QString data = scene.base() + QStringLiteral("/data");
    const QString ini = data + QStringLiteral("/Varnel/Lumisto.ini");
    const QString own = scene.base() + QStringLiteral("/reader");
};

} // namespace

// The helper: becomes the member given (where not 0); reads the machine-wide
// values as a start does, through a few settings objects, and tells what it
// read and how long that took; at the test's word writes a machine-wide value
// of its own. Where asked, its first lock that finds a holder tells the test
// and waits for its word.
TEST(SettingsMemberReadsHelper, ReadsAndWrites)
{
    if (!qEnvironmentVariableIsSet(kReaderVariable))
        GTEST_SKIP() << "runs only as the helper of the SettingsMemberReads tests";
    const uid_t user = uid_t(qEnvironmentVariableIntValue(kReaderVariable));
    // Still open to the leak checker's look at its own threads.
    if (user != 0)
        ASSERT_TRUE(::setgroups(0, nullptr) == 0 && ::setgid(user) == 0 && ::setuid(user) == 0
                    && ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0) == 0);
    std::unique_ptr<OnBusyLock> busy;
    if (qEnvironmentVariableIsSet(kWaitVariable)) {
        busy = std::make_unique<OnBusyLock>([] {
            say("BUSY");
            awaitLine();
        });
    }
    Settings::setWriteFailureReporter([](const QString& message) {
        std::printf("REPORTED: %s\n", qPrintable(QString(message).replace(QLatin1Char('\n'), QLatin1Char(' '))));
        std::fflush(stdout);
    });
    QElapsedTimer timer;
    timer.start();
    // As every start sets them.
    if (qEnvironmentVariableIsSet(kDefaultsVariable))
        FKSettings().initDefaults();
    QString first;
    QString last;
    for (int i = 0; i < 5; ++i) {
        const Settings settings{QLatin1String(kSettingsOrganizationName), QLatin1String(kSettingsApplicationName)};
        first = settings.systemValue(QStringLiteral("lab"), QStringLiteral("first")).toString();
        last = settings.systemValue(QStringLiteral("lab"), QStringLiteral("last")).toString();
    }
    std::printf("READ|%s|%s|%lld\n", qPrintable(first), qPrintable(last), timer.elapsed());
    busy.reset();
    say("READY");
    awaitLine();
    if (user != 0)
        return;
    if (qEnvironmentVariableIsSet(kHeldVariable)) {
        // As the program does once the turn is free.
        std::printf("HELD|%d\n", int(Settings::writeHeldChanges()));
        return;
    }
    Settings settings{QLatin1String(kSettingsOrganizationName), QLatin1String(kSettingsApplicationName)};
    settings.setSystemValue(QStringLiteral("mine"), QStringLiteral("key"), 1);
}

// A member who may read the machine-wide settings but not write them (not
// even open their turn) reads them while another member's save writes them
// in place: she waits for the save and reads the whole new version.
TEST(SettingsMemberReads, AMemberWhoMayOnlyReadReadsOneWholeVersion)
{
    if (!SharedFolder::canActAsOtherUsers())
        GTEST_SKIP() << "reading as another user takes the superuser";
    if (qEnvironmentVariableIsSet(kReaderVariable))
        GTEST_SKIP();
    const ReadOnlyMemberScene lab(version("old"));
    HeldInPlaceWrite hers(lab.ini, version("new"));
    Reader reader(lab.reader({{QLatin1String(kWaitVariable), QStringLiteral("1")}}));
    ASSERT_TRUE(reader.awaits("BUSY")) << "she never met the save: " << reader.output().constData();
    hers.finish();
    reader.go();
    ASSERT_TRUE(reader.awaits("READY")) << reader.output().constData();
    EXPECT_TRUE(reader.read().startsWith("new|new|")) << reader.read().constData();
    reader.go();
    EXPECT_EQ(reader.finish(), 0) << reader.output().constData();
}

// A member who may read the machine-wide settings but not write them starts,
// the lab's file lacking a default, while another member's save holds the
// file and while nothing does: the start's defaults, which nobody asked to
// write, are left unwritten without a box.
TEST(SettingsMemberReads, AMemberWhoMayOnlyReadStartsWithoutABox)
{
    if (!SharedFolder::canActAsOtherUsers())
        GTEST_SKIP() << "reading as another user takes the superuser";
    if (qEnvironmentVariableIsSet(kReaderVariable))
        GTEST_SKIP();
    for (const bool busy : {true, false}) {
        SCOPED_TRACE(busy ? "the file busy" : "nothing held");
        const QByteArray content = "[Imager]\nDefault%20Imager=4\n\n" + version("old");
        const ReadOnlyMemberScene lab(content);
        std::unique_ptr<HeldInPlaceWrite> save;
        if (busy)
            save = std::make_unique<HeldInPlaceWrite>(lab.ini, content);
        Reader start(lab.reader({{QLatin1String(kDefaultsVariable), QStringLiteral("1")}}));
        ASSERT_TRUE(start.awaits("READY")) << start.output().constData();
        save.reset();
        start.go();
        EXPECT_EQ(start.finish(), 0) << start.output().constData();
        EXPECT_FALSE(start.output().contains("REPORTED")) << start.output().constData();
        EXPECT_TRUE(storedValue(lab.ini, QStringLiteral("Main/DeveloperCode")).isNull());
        EXPECT_EQ(storedValue(lab.ini, QStringLiteral("Imager/Default Imager")).toInt(), 4);
    }
}

// How long a start that sets its defaults takes with nothing held: what a
// held file or turn may add to it is bounded, whatever the machine's speed.
qint64 unheldStartMs(const QByteArray& machineFile)
{
    TemporaryHome home;
    TemporaryHome::writeFile(home.machineIni(), machineFile);
    Reader start({{QLatin1String(kReaderVariable), QStringLiteral("0")}, {QLatin1String(kDefaultsVariable), QStringLiteral("1")}});
    EXPECT_TRUE(start.awaits("READY")) << start.output().constData();
    const qint64 elapsed = start.read().split('|').value(2).toLongLong();
    start.go();
    EXPECT_EQ(start.finish(), 0) << start.output().constData();
    return elapsed;
}

// Another member's program holds the machine-wide settings' turn (its write
// waits on a slow share, say), or its save stalls halfway into the file, for
// longer than any start: a start that sets its defaults, as every start
// does, is held up no more than about a second by it, reads one whole
// version or nothing of the file, and writes no default over the lab's
// values, the colleague's new one among them, which it could not see.
TEST(SettingsMemberReads, AStartIsNotHeldByAnotherMembersTurnOrStalledSave)
{
    if (qEnvironmentVariableIsSet(kReaderVariable))
        GTEST_SKIP();
    const qint64 unheld = unheldStartMs(labVersion("old"));
    for (const bool stalledSave : {false, true}) {
        SCOPED_TRACE(stalledSave ? "a save stalled halfway" : "the turn held");
        TemporaryHome home;
        const QString ini = home.machineIni();
        TemporaryHome::writeFile(ini, labVersion("old"));
        auto turn = std::make_unique<SettingsTurn>();
        ASSERT_EQ(turn->takeFor(ini, SettingsTurn::Scope::Shared, 1000), SettingsTurn::Outcome::Taken);
        std::unique_ptr<HeldInPlaceWrite> save;
        if (stalledSave)
            save = std::make_unique<HeldInPlaceWrite>(ini, labVersion("new"));

        Reader start({{QLatin1String(kReaderVariable), QStringLiteral("0")},
                      {QLatin1String(kDefaultsVariable), QStringLiteral("1")}});
        ASSERT_TRUE(start.awaits("READY")) << start.output().constData();
        const QList<QByteArray> read = start.read().split('|');
        ASSERT_EQ(read.size(), 3) << start.output().constData();
        EXPECT_LT(read[2].toLongLong() - unheld, kHeldReaderBoundMs) << "with nothing held: " << unheld << " ms";
        if (stalledSave)
            EXPECT_TRUE(read[0] == read[1] && (read[0] == "old" || read[0].isEmpty())) << start.read().constData();
        else
            EXPECT_EQ(start.read().left(8), "old|old|");

        // The other is done; the start's own write comes after.
        if (save)
            save->finish();
        turn.reset();
        start.go();
        EXPECT_EQ(start.finish(), 0) << start.output().constData();
        EXPECT_FALSE(start.output().contains("REPORTED")) << start.output().constData();
        EXPECT_EQ(storedValue(ini, QStringLiteral("mine/key")).toInt(), 1);
        const char* const theirs = stalledSave ? "new" : "old";
        EXPECT_EQ(storedValue(ini, QStringLiteral("lab/first")).toString(), theirs);
        EXPECT_EQ(storedValue(ini, QStringLiteral("lab/last")).toString(), theirs);
        EXPECT_EQ(storedValue(ini, QStringLiteral("lab/key150")).toString(), QStringLiteral("value 150"));
        EXPECT_EQ(storedValue(ini, QStringLiteral("Imager/Default Imager")).toInt(), 4);
        EXPECT_EQ(storedValue(ini, QStringLiteral("Imager/BrannocReadoutTimeout")).toInt(), stalledSave ? 1700 : 1500);
        EXPECT_EQ(storedValue(ini, QStringLiteral("Imager/BrannocBusyWaitDuringReadout")).toString(), "true");
        EXPECT_EQ(storedValue(ini, QStringLiteral("Main/DeveloperCode")).toInt(), 4242);
    }
}

// A start whose machine-wide defaults are missing meets another member's
// turn, held for longer than any start: it does not wait for it, goes on
// with its defaults in memory, and writes them once the turn is free, the
// lab's values kept.
TEST(SettingsMemberReads, AStartWritesItsDefaultsOnceAnotherMembersTurnIsFree)
{
    if (qEnvironmentVariableIsSet(kReaderVariable))
        GTEST_SKIP();
    const qint64 unheld = unheldStartMs(version("old"));
    TemporaryHome home;
    const QString ini = home.machineIni();
    TemporaryHome::writeFile(ini, version("old"));
    auto turn = std::make_unique<SettingsTurn>();
    ASSERT_EQ(turn->takeFor(ini, SettingsTurn::Scope::Shared, 1000), SettingsTurn::Outcome::Taken);

    Reader start({{QLatin1String(kReaderVariable), QStringLiteral("0")},
                  {QLatin1String(kDefaultsVariable), QStringLiteral("1")},
                  {QLatin1String(kHeldVariable), QStringLiteral("1")}});
    ASSERT_TRUE(start.awaits("READY")) << start.output().constData();
    const QList<QByteArray> read = start.read().split('|');
    ASSERT_EQ(read.size(), 3) << start.output().constData();
    EXPECT_LT(read[2].toLongLong() - unheld, kHeldReaderBoundMs) << "with nothing held: " << unheld << " ms";
    EXPECT_FALSE(storedValue(ini, QStringLiteral("Main/DeveloperCode")).isValid()) << "written without its turn";

    turn.reset();
    start.go();
    EXPECT_EQ(start.finish(), 0) << start.output().constData();
    EXPECT_TRUE(start.output().contains("HELD|1")) << start.output().constData();
    EXPECT_EQ(storedValue(ini, QStringLiteral("Imager/Default Imager")).toInt(), 2);
    EXPECT_EQ(storedValue(ini, QStringLiteral("Imager/BrannocReadoutTimeout")).toInt(), 250);
    EXPECT_EQ(storedValue(ini, QStringLiteral("Imager/BrannocBusyWaitDuringReadout")).toString(), "false");
    EXPECT_EQ(storedValue(ini, QStringLiteral("Main/DeveloperCode")).toInt(), 37);
    EXPECT_EQ(storedValue(ini, QStringLiteral("lab/first")).toString(), "old");
    EXPECT_EQ(storedValue(ini, QStringLiteral("lab/key150")).toString(), QStringLiteral("value 150"));
}
