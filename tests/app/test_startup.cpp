#include "HelperTest.h"
#include "PrivateDisplay.h"
#include "ClosedBoxes.h"
#include "RealProgram.h"
#include "ScriptedDialogs.h"
#include "TemporaryHome.h"
#include "JournalFixture.h"

#include "app/MainWindow.h"
#include "cameras/Camera.h"
#include "app/Startup.h"
#include "settings/DataFolders.h"
#include "settings/DeveloperMode.h"
#include "settings/FKSettings.h"
#include "saving/FileVersion.h"
#include "saving/SaveTexts.h"
#include "saving/UnfinishedSaves.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QLocale>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QSettings>
#include <QSize>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>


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

// The stored readout time-out reaches the camera layer at the start; one the
// camera layer does not take leaves the time-out it had.
TEST(Startup, TheStoredReadoutTimeOutReachesTheCameras)
{
    struct Case
    {
        const char* stored;
        int inEffect;
    };
    const int builtIn = OstrelNative::cameraReadoutTimeout();
    for (const Case& c : {Case{"1200", 1200}, Case{"2000", 2000}, Case{"250", 250}, Case{"2001", 250},
                          Case{"100", 250}, Case{"4294967295", 250}}) {
        TemporaryHome home;
        DeveloperEnvironment developer{QByteArray()};
        ScriptedDialogs dialogs;
        OstrelNative::setCameraReadoutTimeout(250);
        TemporaryHome::writeFile(home.machineIni(), QByteArray("[Imager]\nBrannocReadoutTimeout=") + c.stored + "\n");
        ASSERT_TRUE(initializeApplication());
        EXPECT_EQ(OstrelNative::cameraReadoutTimeout(), c.inEffect) << c.stored;
    }
    OstrelNative::setCameraReadoutTimeout(builtIn);
}

TEST(Startup, DataRootThatCannotBeMadeStopsWithTheAdministratorMessage)
{
    TemporaryHome home;
    // A file where the data root's parent folder should be.
    // The data root beneath a file, where no folder can be made; the
    // temporary home puts the variable back when the test ends.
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
    // The data root beneath a file, where no folder can be made; the
    // temporary home puts the variable back when the test ends.
    TemporaryHome::writeFile(home.path("blocked"), "not a folder");
    qputenv("LUMISTO_DATA_DIR", QFile::encodeName(home.path("blocked/data")));

    RealProgram program(RealProgram::Screen::Display);
    // The exit code is the program's own, not a leak report of the toolkit's.
    program.setVariable(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    program.start(QStringList());
    ASSERT_TRUE(program.waitForStarted(kNeverMs));

    // Dismissed as with the title bar's close button, once it is shown.
    ASSERT_TRUE(dismissBoxOf(program, QStringLiteral("Error"))) << program.readAllStandardError().constData();

    // No second box: one left open would keep the program from ever ending.
    QByteArray log;
    const bool ended = endsWithin(program, kNeverMs, &log);
    ASSERT_TRUE(ended) << log.constData();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), kStartupFailureExitCode) << log.constData();
    EXPECT_TRUE(log.contains("cannot be created")) << log.constData();
#endif
}

// The real program under a file-size limit smaller than its settings file:
// the defaults it adds at start cannot be written, and the write fails and is
// logged (nobody asked for them, so no box) instead of the limit's signal
// ending the program; the file stays whole.
TEST(Startup, RealProgramUnderAFileSizeLimitGoesOnAndKeepsTheSettingsFile)
{
    TemporaryHome home;
    const QByteArray settings = "[Padding]\nText=" + QByteArray(10 * 1024, 'x') + "\n";
    TemporaryHome::writeFile(home.userIni(), settings);

    // The limit's signal ends a process by default; the child starts with the
    // default, so only the program's own handling keeps it running.
    RealProgram program(RealProgram::Screen::Offscreen);
    program.setFileSizeLimit(8 * 1024);
    // The program is ended by the test; no leak report of a killed process.
    program.setVariable(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    program.start(QStringList());
    ASSERT_TRUE(program.waitForStarted(10000));

    // The store logs every failed write, also the quiet ones of defaults.
    QByteArray log;
    QElapsedTimer clock;
    clock.start();
    while (!log.contains("Settings not written to") && clock.elapsed() < 60000
           && program.state() == QProcess::Running) {
        program.waitForReadyRead(200);
        log += program.readAllStandardError();
    }
    const bool running = program.state() == QProcess::Running;
    log += program.readAllStandardError();
    program.kill();
    program.waitForFinished(10000);

    EXPECT_TRUE(log.contains("Settings not written to")) << log.constData();
    EXPECT_TRUE(running) << "exit status " << program.exitStatus() << ", code " << program.exitCode() << "\n"
                         << log.constData();
    QFile file(home.userIni());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), settings);
}

// The desktop's scale is the desktop's: Xft.dpi / 96 where the desktop sets
// it (125 % and 150 %, not rounded to 100 % or 200 %), and 100 % where it sets
// none, whatever resolution the monitor's size gives. The toolkit's own
// variables still win where the user sets them. The start's set-up acts
// before the application object, so each desktop is tried in a fresh process
// on a display of its own; there the main window's first start takes the
// place and size of its screen, and a stored size comes back as it was.
TEST(Startup, TheDesktopsOwnScaleAndNoneFromTheMonitorsSize)
{
    if (qEnvironmentVariableIsSet("LUMISTO_SCALE_HELPER"))
        GTEST_SKIP();
    const struct
    {
        const char* name;
        int monitorDpi;
        QByteArray resources;
        QHash<QString, QString> variables;
        const char* scale;
    } cases[] = {
        {"no Xft.dpi, 100 dpi monitor", 100, QByteArray(), {}, "1"},
        {"no Xft.dpi, 110 dpi monitor", 110, "Xft.antialias:\t1\nXft.hinting:\t1\n", {}, "1"},
        {"Xft.dpi 96", 110, "Xft.dpi:\t96\n", {}, "1"},
        {"Xft.dpi 120", 100, "Xft.antialias:\t1\nXft.dpi:\t120\n", {}, "1.25"},
        {"Xft.dpi 144", 110, "Xft.dpi:\t144\n", {}, "1.5"},
        {"the user's factor", 110, QByteArray(), {{QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2")}}, "2"},
        {"the user's resolution", 110, QByteArray(), {{QStringLiteral("QT_FONT_DPI"), QStringLiteral("120")}}, "1.25"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrivateDisplay display(QSize(1280, 1024), c.monitorDpi);
        ASSERT_TRUE(display.isOpen()) << display.errors().constData();
        if (!c.resources.isNull())
            display.setResources(c.resources);
        QHash<QString, QString> variables = c.variables;
        variables.insert(QStringLiteral("LUMISTO_SCALE_HELPER"), QStringLiteral("1"));
        variables.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        variables.insert(QStringLiteral("DISPLAY"), display.name());
        // A desktop session sets none of the toolkit's own variables.
        for (const char* name : {"QT_FONT_DPI", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
                                 "QT_AUTO_SCREEN_SCALE_FACTOR", "QT_ENABLE_HIGHDPI_SCALING",
                                 "QT_SCALE_FACTOR_ROUNDING_POLICY", "XAUTHORITY"}) {
            if (!variables.contains(QLatin1String(name)))
                variables.insert(QLatin1String(name), QString());
        }
        const HelperRun run = runHelperTest("StartupHelper.TellsTheScaleAndTheMainWindowsPlace", variables);
        ASSERT_EQ(run.exitCode, 0) << run.output.constData();
        EXPECT_TRUE(run.output.contains(QByteArray("SCALE ") + c.scale + "\n")) << run.output.constData();
        if (std::strcmp(c.scale, "1") == 0) {
            EXPECT_TRUE(run.output.contains("FIRST START 50 50 1180 924\n")) << run.output.constData();
            EXPECT_TRUE(run.output.contains("STORED 800 600\n")) << run.output.constData();
        }
    }
}

TEST(StartupHelper, TellsTheScaleAndTheMainWindowsPlace)
{
    if (!qEnvironmentVariableIsSet("LUMISTO_SCALE_HELPER"))
        GTEST_SKIP() << "runs as a helper of Startup.TheDesktopsOwnScaleAndNoneFromTheMonitorsSize";
    std::printf("SCALE %g\n", QGuiApplication::primaryScreen()->devicePixelRatio());
    TemporaryHome home;
    ScriptedDialogs dialogs;
    ASSERT_TRUE(initializeApplication());
    {
        MainWindow window;
        const QRect first = window.geometry();
        std::printf("FIRST START %d %d %d %d\n", first.x(), first.y(), first.width(), first.height());
    }
    FKSettings().setMainGeometry(QRect(100, 120, 800, 600));
    {
        MainWindow window;
        std::printf("STORED %d %d\n", window.width(), window.height());
    }
    std::fflush(stdout);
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

// A colleague's save of the machine-wide settings was killed halfway into the
// file: the start reads it as the next reader of a torn file with its journal,
// puts the old content back under the file's lock and tells the user once,
// through the window layer, which file it was and whose save.
TEST(Startup, TheStartPutsBackATornSettingsFileAndTellsItOnce)
{
    TemporaryHome home;
    DeveloperEnvironment developer{QByteArray()};
    const auto version = [](const char* which) {
        QByteArray text = QByteArray("[lab]\nfirst=") + which + "\n";
        for (int i = 0; i < 1000; ++i)
            text += "key" + QByteArray::number(i) + "=value " + QByteArray::number(i) + "\n";
        return text + "last=" + which + "\n";
    };
    const QByteArray before = version("old");
    const QByteArray after = version("new");
    const QString path = home.machineIni();
    TemporaryHome::writeFile(path, JournalFixture::tornBetween(before, after));
    const QString backup = path + QStringLiteral(".lumisto-backup-Ab3dE9");
    TemporaryHome::writeFile(backup, before);
    TemporaryHome::writeFile(backup + QStringLiteral(".original"),
                             JournalFixture::recordTextOf(path, before, after));
    ScriptedDialogs dialogs;
    ASSERT_TRUE(initializeApplication());
    QElapsedTimer waited;
    waited.start();
    while (dialogs.messages().isEmpty() && !waited.hasExpired(60000))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::processEvents();
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(dialogs.messages()[0].text.startsWith(QStringLiteral("A save of %1 by ").arg(unbrokenPath(path))))
        << dialogs.messages()[0].text.toStdString();
    EXPECT_TRUE(dialogs.messages()[0].text.endsWith(
        QStringLiteral(" did not finish. The file was put back to what it held before that save.")))
        << dialogs.messages()[0].text.toStdString();
    QSettings machine(path, QSettings::IniFormat);
    EXPECT_EQ(machine.value("lab/first").toString(), QStringLiteral("old"));
    EXPECT_EQ(machine.value("lab/last").toString(), QStringLiteral("old"));
    EXPECT_FALSE(QFileInfo::exists(backup));
    EXPECT_FALSE(QFileInfo::exists(backup + QStringLiteral(".original")));

    ASSERT_TRUE(initializeApplication());
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.messages().size(), 1) << dialogs.lastText().toStdString();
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
