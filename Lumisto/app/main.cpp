// Lumisto's entry: one instance per user, settings and data folders, developer
// mode, translation and style, the main window after the splash, then the
// event loop inside the application's exception guard.
#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/SingleInstance.h"
#include "app/Startup.h"
#include "FileIO.h"
#include "settings/ProductName.h"
#include "widgets/ApplicationSetup.h"
#include "widgets/CommonResources.h"
#include "widgets/Dialogs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPixmap>
#include <QSplashScreen>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    prepareApplication();

    // The hand-over comes first: a later start needs no window system at all.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    QStringList refused;
    const QString fileList = takeCommandLine(arguments, &refused);
    // Told here too: a later start that hands its files over shows no window.
    if (!refused.isEmpty())
        std::fprintf(stderr, "Lumisto: %s\n", qPrintable(refusedNamesText(refused)));

    SingleInstance instance(productName());
    QString error;
    const SingleInstance::Role role = instance.start(&error);
    if (role == SingleInstance::Role::Later) {
        if (instance.sendMessage(fileList, kHandOverTimeoutMilliseconds, &error))
            return 0;
        // Never a second program beside the running one: it would open the
        // same files and its own imagers a second time.
        const QString told = handOverFailedText(fileList);
        std::fprintf(stderr, "Lumisto: %s (%s)\n", qPrintable(told), qPrintable(error));
        // A start from a file manager has no terminal: the box says it too,
        // where there is a screen to show it on.
        if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
            || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            LumistoApplication app(argc, argv);
            settleApplication();
            Dialogs::warning(nullptr, productName(), told);
        }
        return kHandOverFailureExitCode;
    } else if (role == SingleInstance::Role::Alone) {
        std::fprintf(stderr, "Lumisto: running without a single instance: %s.\n", qPrintable(error));
    }

    LumistoApplication app(argc, argv);
    settleApplication();
    QCoreApplication::addLibraryPath(QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(
        QStringLiteral("plugins")));
    if (role == SingleInstance::Role::First && !instance.listen(&error))
        std::fprintf(stderr, "Lumisto: later starts cannot hand their files over: %s.\n", qPrintable(error));

    initCommonResources();
    initMainResources();
    if (!initializeApplication())
        return kStartupFailureExitCode;

    QTranslator translator;
    installTranslation(translator);
    setApplicationStyle();

    auto mainWindow = std::make_unique<MainWindow>();
    QElapsedTimer sinceBuilt;
    sinceBuilt.start();

    std::unique_ptr<QSplashScreen> splash;
    if (fileList.isEmpty()) {
        splash = std::make_unique<QSplashScreen>(QPixmap(QStringLiteral(":/main/SplashScreen.png")));
        splash->show();
        splash->showMessage(QString(), Qt::AlignLeft | Qt::AlignBottom, Qt::red);
    }
    app.installEventFilter(mainWindow.get());

    // The splash stays at least this long; events keep being handled meanwhile.
    const qint64 left = kMinimumStartMilliseconds - sinceBuilt.elapsed();
    if (left > 0) {
        QEventLoop wait;
        QTimer::singleShot(static_cast<int>(left), &wait, &QEventLoop::quit);
        wait.exec();
    }
    if (splash) {
        splash->finish(mainWindow.get());
        splash.reset();
    }

    instance.setActivationWindow(mainWindow.get());
    mainWindow->show();
    mainWindow->createImagerManager();
    app.setBeforeFatalExit([&mainWindow] { mainWindow->releaseImagerManager(); });
    // A save of this user's that broke off and left the file's old content in
    // her own folder is told now: nobody else can reach it there.
    // A kept version opened now is not covered by the Start Page.
    const bool keptOpened = mainWindow->fileIO()->tellUnfinishedSaves();
    if (!refused.isEmpty())
        Dialogs::warning(mainWindow.get(), productName(), refusedNamesText(refused));
    if (!fileList.isEmpty())
        mainWindow->processCommandLineParameters(fileList);
    mainWindow->showStartPageOnStart(!fileList.isEmpty() || keptOpened);

    QObject::connect(&app, &QGuiApplication::lastWindowClosed, &app, &QCoreApplication::quit);
    QObject::connect(&instance, &SingleInstance::messageReceived, mainWindow.get(), &MainWindow::handleMessage);
    instance.startDelivering();

    const int result = app.exec();
    app.removeEventFilter(mainWindow.get());
    // While the imagers that hold set-up changes are still there.
    finishApplication();
    mainWindow.reset();
    return result;
}
