#include "PrivateDisplay.h"
#include "ClosedBoxes.h"
#include "RealProgram.h"
#include "ScanFiles.h"
#include "TemporaryHome.h"

#include "app/SingleInstance.h"
#include "app/Startup.h"
#include "settings/ProductName.h"
#include "settings/FKSettings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QSignalSpy>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A private runtime folder, as the session manager gives each user.
class RuntimeFolder
{
public:
    RuntimeFolder() : mOld(qgetenv("XDG_RUNTIME_DIR")), mHad(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"))
    {
        ::chmod(QFile::encodeName(mDir.path()).constData(), 0700);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(mDir.path()));
    }
    ~RuntimeFolder()
    {
        if (mHad)
            qputenv("XDG_RUNTIME_DIR", mOld);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }
    QString path() const { return mDir.path(); }

private:
    QTemporaryDir mDir;
    QByteArray mOld;
    bool mHad;
};

bool waitFor(const std::function<bool()>& condition, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace

TEST(SingleInstance, LaterStartHandsItsFilesToTheFirst)
{
    RuntimeFolder runtime;
    SingleInstance first(QStringLiteral("LumistoTest"));
    ASSERT_EQ(first.start(), SingleInstance::Role::First);
    ASSERT_TRUE(first.listen());
    EXPECT_TRUE(first.socketPath().startsWith(runtime.path()));
    QSignalSpy received(&first, &SingleInstance::messageReceived);

    // The later start runs apart, as another process would, while this one answers.
    std::atomic<int> role{-1};
    std::atomic<bool> sent{false}, done{false};
    QString error;
    std::thread later([&] {
        SingleInstance instance(QStringLiteral("LumistoTest"));
        role = static_cast<int>(instance.start());
        sent = instance.sendMessage(QStringLiteral("/a.scn;/b.scn"), 5000, &error);
        done = true;
    });
    const bool finished = waitFor([&] { return done.load(); }, 10000);
    later.join();
    ASSERT_TRUE(finished);
    EXPECT_EQ(role.load(), static_cast<int>(SingleInstance::Role::Later));
    ASSERT_TRUE(sent) << qPrintable(error);
    // Before the first instance delivers, messages wait instead of being lost.
    EXPECT_EQ(received.count(), 0);
    first.startDelivering();
    ASSERT_EQ(received.count(), 1);
    EXPECT_EQ(received.at(0).at(0).toString(), QStringLiteral("/a.scn;/b.scn"));
}

TEST(SingleInstance, HandOverFailsWhenNobodyListens)
{
    RuntimeFolder runtime;
    SingleInstance lonely(QStringLiteral("LumistoNobody"));
    QString error;
    EXPECT_FALSE(lonely.sendMessage(QStringLiteral("/a.scn"), 500, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(SingleInstance, OnlyExistingRegularFilesAreTakenFromAHandOver)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("gel.scn"));
    TemporaryHome::writeFile(file, "x");
    const QString folder = dir.filePath(QStringLiteral("folder"));
    QDir().mkpath(folder);
    const QString message = QStringList{file, QString(), dir.filePath(QStringLiteral("missing.scn")), folder,
                                        QStringLiteral("relative.scn"), QStringLiteral("/dev/null"), file}
                                .join(QLatin1Char(';'));
    EXPECT_EQ(SingleInstance::existingFiles(message), (QStringList{file, file}));

    // A later start sends absolute names, so another folder finds the same files.
    QStringList refused;
    const QString text =
        SingleInstance::handOverText({QStringLiteral("gel.scn"), QString()}, QStringLiteral("/lab/gels"), &refused);
    EXPECT_EQ(text, QStringLiteral("/lab/gels/gel.scn;"));
    EXPECT_TRUE(refused.isEmpty());
}

TEST(SingleInstance, PeerOfTheSameUserIsRecognised)
{
    RuntimeFolder runtime;
    SingleInstance first(QStringLiteral("LumistoPeer"));
    ASSERT_EQ(first.start(), SingleInstance::Role::First);
    ASSERT_TRUE(first.listen());
    QLocalSocket socket;
    socket.connectToServer(first.socketPath());
    ASSERT_TRUE(socket.waitForConnected(2000));
    EXPECT_EQ(localPeerUserId(socket.socketDescriptor()), static_cast<long long>(::geteuid()));
    EXPECT_EQ(localPeerUserId(-1), -1);
}

// The real program, started twice: the second start hands over and ends at once.
TEST(SingleInstance, RealProgramSecondStartHandsOverAndExitsZero)
{
    TemporaryHome home;
    RuntimeFolder runtime;
    QTemporaryDir files;
    // Real scans: the first instance opens them without a word to the user.
    const QString a = writeGelScan(files.path(), QStringLiteral("a"));
    const QString b = files.filePath(QStringLiteral("b.scn;c.scn"));
    writeGelScan(files.path(), QStringLiteral("b"));

    // Both starts in one session: one runtime folder, which this test reads too.
    RealProgram first(RealProgram::Screen::Offscreen);
    first.setRuntimeFolder(runtime.path());
    first.setProcessChannelMode(QProcess::SeparateChannels);
    first.start(QStringList());
    ASSERT_TRUE(first.waitForStarted(10000));
    const QString socket =
        QDir(runtime.path()).absoluteFilePath(QStringLiteral("Lumisto-%1.socket").arg(::geteuid()));
    ASSERT_TRUE(waitFor([&] { return QFile::exists(socket); }, 20000));

    RealProgram second(RealProgram::Screen::Offscreen);
    second.setRuntimeFolder(runtime.path());
    second.start(QStringList{a, b, files.filePath(QStringLiteral("missing.scn"))});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().constData();

    // The first opens what exists, in order: a, then of the two halves of
    // "b.scn;c.scn" only the absolute name of a file. It says so in its recent
    // list (newest first), not on the terminal.
    const QStringList expected{QFileInfo(files.filePath(QStringLiteral("b.scn"))).absoluteFilePath(),
                               QFileInfo(a).absoluteFilePath()};
    QStringList recent;
    const bool opened = waitFor(
        [&] {
            recent = FKSettings().recentFileList();
            return recent.size() >= 2;
        },
        20000);
    const QByteArray log = first.readAllStandardOutput() + first.readAllStandardError();
    first.kill();
    first.waitForFinished(10000);
    ASSERT_TRUE(opened) << log.constData();
    EXPECT_EQ(recent, expected);
    EXPECT_FALSE(log.contains("b.scn")) << log.constData();
}

// A later start whose running program does not answer (here one that holds
// the lock and the socket but never reads, as a paused program does): the
// later start ends without a second main window, and says so on its error
// output and in a box, naming the files. On a display of the test's own, so
// that no other test's window is taken for the box.
TEST(SingleInstance, RealProgramLaterStartThatGetsNoAnswerEndsAndTellsIt)
{
#ifndef CLOSE_WINDOW
    GTEST_SKIP() << "built without the X11 window closer";
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test script runs the suites under xvfb-run)";
    TemporaryHome home;
    RuntimeFolder runtime;
    PrivateDisplay display(QSize(1366, 768), 96);
    ASSERT_TRUE(display.isOpen()) << display.errors().constData();
    SingleInstance running(productName());
    ASSERT_EQ(running.start(), SingleInstance::Role::First);
    ASSERT_TRUE(running.listen());
    QTemporaryDir files;
    const QString a = writeGelScan(files.path(), QStringLiteral("a"));
    const QString b = writeGelScan(files.path(), QStringLiteral("b"));

    RealProgram later(RealProgram::Screen::Display);
    later.setRuntimeFolder(runtime.path());
    later.setVariable(QStringLiteral("DISPLAY"), display.name());
    later.setVariable(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // The exit code is the program's own, not a leak report of the toolkit's.
    later.setVariable(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    later.start(QStringList{a, b});
    ASSERT_TRUE(later.waitForStarted(kNeverMs));

    // The box, dismissed as with its title bar's close button once it is
    // shown. This process handles no event meanwhile: its socket never answers.
    ASSERT_TRUE(dismissBoxOf(later, productName(), display.name())) << later.readAllStandardError().constData();
    QByteArray log;
    const bool ended = endsWithin(later, kNeverMs, &log);
    ASSERT_TRUE(ended) << log.constData();
    EXPECT_EQ(later.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(later.exitCode(), kHandOverFailureExitCode) << log.constData();
    EXPECT_TRUE(log.contains("Lumisto is already running but did not answer")) << log.constData();
    EXPECT_TRUE(log.contains(QFile::encodeName(a)) && log.contains(QFile::encodeName(b))) << log.constData();
    // It took no file itself: nothing entered the recent list.
    EXPECT_TRUE(FKSettings().recentFileList().isEmpty());
#endif
}

TEST(SingleInstance, TheWordsOfAHandOverThatGotNoAnswerNameTheFiles)
{
    EXPECT_EQ(handOverFailedText(QString()), QStringLiteral("Lumisto is already running but did not answer."));
    EXPECT_EQ(handOverFailedText(QStringLiteral(";")), QStringLiteral("Lumisto is already running but did not answer."));
    EXPECT_EQ(handOverFailedText(QStringLiteral("/data/a.scn;/data/b c.ptl")),
              QStringLiteral("Lumisto is already running but did not answer; these files were not opened:\n\n"
                             "/data/a.scn\n/data/b c.ptl"));
}

// A later start in the moment before the running program opened its socket
// is heard once the socket is there.
TEST(SingleInstance, HandOverWaitsForASocketThatIsAboutToOpen)
{
    RuntimeFolder runtime;
    SingleInstance first(QStringLiteral("LumistoSoon"));
    ASSERT_EQ(first.start(), SingleInstance::Role::First);
    QSignalSpy received(&first, &SingleInstance::messageReceived);
    std::atomic<bool> sent{false}, done{false};
    QString error;
    std::thread later([&] {
        SingleInstance instance(QStringLiteral("LumistoSoon"));
        sent = instance.sendMessage(QStringLiteral("/a.scn"), 20000, &error);
        done = true;
    });
    // Opened only after the later start has been refused at least once.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(done.load());
    ASSERT_TRUE(first.listen());
    const bool finished = waitFor([&] { return done.load(); }, 30000);
    later.join();
    ASSERT_TRUE(finished);
    ASSERT_TRUE(sent) << qPrintable(error);
    first.startDelivering();
    ASSERT_EQ(received.count(), 1);
    EXPECT_EQ(received.at(0).at(0).toString(), QStringLiteral("/a.scn"));
}
