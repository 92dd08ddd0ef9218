#include "ScriptedDialogs.h"
#include "TemporaryHome.h"

#include "app/MainWindow.h"
#include "app/Startup.h"
#include "settings/DataFolders.h"
#include "settings/DeveloperMode.h"
#include "settings/FKSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Developer mode comes and goes with the environment of one test.
class DeveloperEnvironment
{
public:
    explicit DeveloperEnvironment(const QByteArray& value)
        : mSaved(developerState()), mHad(qEnvironmentVariableIsSet("LUMISTO_DEV_MODE")),
          mOld(qgetenv("LUMISTO_DEV_MODE"))
    {
        if (value.isNull())
            qunsetenv("LUMISTO_DEV_MODE");
        else
            qputenv("LUMISTO_DEV_MODE", value);
    }
    ~DeveloperEnvironment()
    {
        if (mHad)
            qputenv("LUMISTO_DEV_MODE", mOld);
        else
            qunsetenv("LUMISTO_DEV_MODE");
        setDeveloperState(mSaved);
    }

private:
    DeveloperState mSaved;
    bool mHad;
    QByteArray mOld;
};

// The program with its files limited to a size, as `ulimit -f` limits them.
class SizeLimitedProgram : public QProcess
{
public:
    explicit SizeLimitedProgram(rlim_t bytes) : mBytes(bytes) {}

protected:
    void setupChildProcess() override
    {
        struct rlimit limit;
        limit.rlim_cur = limit.rlim_max = mBytes;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(126);
    }

private:
    rlim_t mBytes;
};

} // namespace

TEST(Startup, FirstStartMakesFoldersAndWritesDefaults)
{
    TemporaryHome home;
    DeveloperEnvironment developer{QByteArray()};
    ScriptedDialogs dialogs;
    ASSERT_TRUE(initializeApplication());

    EXPECT_TRUE(QDir(commonAppDataDir()).exists());
    EXPECT_TRUE(QDir(userAppDataProductDir()).exists());
    EXPECT_TRUE(dialogs.messages().isEmpty());
    QSettings machine(home.machineIni(), QSettings::IniFormat);
    EXPECT_EQ(machine.value("Imager/BrannocReadoutTimeout").toInt(), 250);
    EXPECT_EQ(machine.value("Main/DeveloperCode").toInt(), 37);
    QSettings user(home.userIni(), QSettings::IniFormat);
    EXPECT_TRUE(user.value("Main/ShowQuickGuidePage").toBool());
    EXPECT_FALSE(developerMode());
}

TEST(Startup, DataRootThatCannotBeMadeStopsWithTheAdministratorMessage)
{
    TemporaryHome home;
    // A file where the data root's parent folder should be.
    TemporaryHome::writeFile(home.path("blocked"), "not a folder");
    qputenv("LUMISTO_DATA_DIR", QFile::encodeName(home.path("blocked/data")));
    ScriptedDialogs dialogs;
    EXPECT_FALSE(initializeApplication());
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].kind, DialogHandler::MessageKind::Critical);
    EXPECT_EQ(dialogs.messages()[0].title, QStringLiteral("Error"));
    EXPECT_EQ(dialogs.messages()[0].text,
              QStringLiteral("You must have Administrator Privileges the first time Lumisto is run."));
    // The machine-wide defaults could not be written either; that failure adds
    // no box of its own once the program is on its way out.
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.messages().size(), 1);
}

// The real program on the virtual display: the one box, and when it is
// dismissed the program ends at once with the start-up failure code.
TEST(Startup, RealProgramWithADataRootThatCannotBeMadeEndsWhenItsBoxIsDismissed)
{
#ifndef CLOSE_WINDOW
    GTEST_SKIP() << "built without the X11 window closer";
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test script runs the suites under xvfb-run)";
    TemporaryHome home;
    TemporaryHome::writeFile(home.path("blocked"), "not a folder");
    QTemporaryDir runtime;
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LUMISTO_DATA_DIR"), home.path("blocked/data"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.remove(QStringLiteral("LUMISTO_DEV_MODE"));
    // The exit code is the program's own, not a leak report of the toolkit's.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(LUMISTO_EXECUTABLE), QStringList());
    ASSERT_TRUE(program.waitForStarted(10000));

    // Dismissed as with the title bar's close button, once it is shown.
    QElapsedTimer clock;
    clock.start();
    bool dismissed = false;
    while (!dismissed && clock.elapsed() < 60000 && program.state() == QProcess::Running) {
        QProcess closer;
        closer.start(QStringLiteral(CLOSE_WINDOW), QStringList{QStringLiteral("Error")});
        ASSERT_TRUE(closer.waitForFinished(10000));
        ASSERT_NE(closer.exitCode(), 2) << closer.readAllStandardError().constData();
        dismissed = closer.exitCode() == 0;
        if (!dismissed)
            program.waitForFinished(100);
    }
    ASSERT_TRUE(dismissed) << program.readAllStandardError().constData();

    // No second box and no wait: a generous bound, far below the ten seconds of
    // a lock wait and the never of a box left open.
    const bool ended = program.waitForFinished(5000);
    const QByteArray log = program.readAllStandardError();
    if (!ended) {
        program.kill();
        program.waitForFinished(10000);
    }
    ASSERT_TRUE(ended) << log.constData();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), kStartupFailureExitCode) << log.constData();
    EXPECT_TRUE(log.contains("cannot be created")) << log.constData();
#endif
}

// The real program under a file-size limit smaller than its settings file:
// the settings it adds at start cannot be written, and the write fails and is
// told instead of the limit's signal ending the program; the file stays whole.
TEST(Startup, RealProgramUnderAFileSizeLimitGoesOnAndKeepsTheSettingsFile)
{
    TemporaryHome home;
    QTemporaryDir runtime;
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
    const QByteArray settings = "[Padding]\nText=" + QByteArray(10 * 1024, 'x') + "\n";
    TemporaryHome::writeFile(home.userIni(), settings);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.remove(QStringLiteral("LUMISTO_DEV_MODE"));
    // The program is ended by the test; no leak report of a killed process.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    SizeLimitedProgram program(8 * 1024);
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(LUMISTO_EXECUTABLE), QStringList());
    ASSERT_TRUE(program.waitForStarted(10000));

    // The store logs every failed write before the user's box opens.
    QByteArray log;
    QElapsedTimer clock;
    clock.start();
    while (!log.contains("could not be saved") && clock.elapsed() < 60000 && program.state() == QProcess::Running) {
        program.waitForReadyRead(200);
        log += program.readAllStandardError();
    }
    const bool running = program.state() == QProcess::Running;
    log += program.readAllStandardError();
    program.kill();
    program.waitForFinished(10000);

    EXPECT_TRUE(log.contains("could not be saved")) << log.constData();
    EXPECT_TRUE(running) << "exit status " << program.exitStatus() << ", code " << program.exitCode() << "\n"
                         << log.constData();
    QFile file(home.userIni());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), settings);
}

TEST(Startup, WindowTitleFollowsDeveloperMode)
{
    struct Case
    {
        const char* name;
        QByteArray environment;
        QByteArray settingsFile; // null: no file
        QString title;
    } cases[] = {
        {"off", QByteArray(), "CLEAN_TITLE=1\n", QStringLiteral("Lumisto 3.0")},
        {"wrong code", "36", "CLEAN_TITLE=1\n", QStringLiteral("Lumisto 3.0")},
        {"no settings file", "37", QByteArray(), QStringLiteral("Lumisto 3.0 (DVLP)")},
        {"one key", "37", "HIRES_MAX_ZOOM=8\n", QStringLiteral("Lumisto 3.0 (DVLP, HIRES_MAX_ZOOM=8)")},
        {"clean title", "37", "CLEAN_TITLE=1\nHIRES_MAX_ZOOM=8\n", QStringLiteral("Lumisto")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryHome home;
        DeveloperEnvironment developer(c.environment);
        if (!c.settingsFile.isNull())
            TemporaryHome::writeFile(home.path("home/LumistoDevModeSettings.txt"), c.settingsFile);
        ASSERT_TRUE(initializeApplication());
        MainWindow window;
        EXPECT_EQ(window.windowTitle(), c.title);
    }
}

TEST(Startup, DeveloperCodeIsAMachineWideSetting)
{
    TemporaryHome home;
    TemporaryHome::writeFile(home.machineIni(), "[Main]\nDeveloperCode=55\n");
    DeveloperEnvironment developer("55");
    ASSERT_TRUE(initializeApplication());
    EXPECT_TRUE(developerMode());
}

TEST(Startup, TranslationFileNameFollowsTheLocaleUnlessForced)
{
    DeveloperEnvironment developer{QByteArray()};
    EXPECT_TRUE(translationFilePath().endsWith(QStringLiteral("Lumisto_") + QLocale::system().name()));
    DeveloperState forced;
    forced.mode = true;
    forced.settings["FORCE_TRANSLATION"] = "1";
    setDeveloperState(forced);
    EXPECT_TRUE(translationFilePath().endsWith(QStringLiteral("Lumisto_zh_CN")));
}
