#include "RealProgram.h"
#include "ScanFiles.h"
#include "TemporaryHome.h"

#include "app/SingleInstance.h"
#include "settings/FKSettings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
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
