#include "app/Startup.h"

#include "corrections/DeveloperSwitches.h"
#include "document/StandardsManager.h"
#include "imagers/ImagerManager.h"
#include "output/SpreadsheetWriter.h"
#include "protocols/ProtocolSettings.h"
#include "saving/UnfinishedSaves.h"
#include "settings/DataFolders.h"
#include "settings/DeveloperMode.h"
#include "settings/FKSettings.h"
#include "settings/ProductName.h"
#include "settings/Settings.h"
#include "widgets/Dialogs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QMetaObject>
#include <QProcess>
#include <QStyleFactory>
#include <QTimer>
#include <QTranslator>

#include <atomic>
#include <cstdio>

#include <unistd.h>

namespace {

// Set when the start-up stops before the main window: a settings failure told
// meanwhile would otherwise open its box inside the one that explains the stop,
// and the program could not end when that one is dismissed.
std::atomic<bool> gStartupAbandoned{false};

// How often held settings changes are tried again.
constexpr int kHeldSettingsRetryMilliseconds = 3000;

} // namespace

bool initializeApplication()
{
    gStartupAbandoned = false;
    // A settings file that cannot be written is kept as it was; the user is
    // told once, from the interface thread whichever thread wrote (the store
    // logs every failure itself).
    Settings::setWriteFailureReporter([](const QString& message) {
        QMetaObject::invokeMethod(
            qApp,
            [message] {
                if (!gStartupAbandoned)
                    Dialogs::warning(nullptr, QCoreApplication::translate("main", "Error"), message);
            },
            Qt::QueuedConnection);
    });
    // A file written in place that a reader put back (or read from its
    // backup) after an interrupted save is told once, from the interface
    // thread whichever thread read it.
    setJournalReporter([](const QString& message) {
        QMetaObject::invokeMethod(
            qApp,
            [message] {
                if (!gStartupAbandoned)
                    Dialogs::warning(nullptr, productName(), message);
            },
            Qt::QueuedConnection);
    });
    FKSettings().initDefaults();
    // What the start could not write while another program held a settings
    // file's turn is written as soon as the turn is free, never waiting for
    // it on the window's thread.
    if (Settings::holdsChanges()) {
        auto* retry = new QTimer(qApp);
        retry->setInterval(kHeldSettingsRetryMilliseconds);
        QObject::connect(retry, &QTimer::timeout, retry, [retry] {
            if (Settings::writeHeldChanges())
                retry->deleteLater();
        });
        retry->start();
    }

    // The per-user folder is made quietly; what needs it reports its own failures.
    const QString userFolder = userAppDataProductDir();
    if (!QDir(userFolder).exists())
        createDataFolder(userFolder);

    if (!createCommonAppDataDirs()) {
        gStartupAbandoned = true;
        std::fprintf(stderr, "Lumisto: the data folder %s cannot be created.\n",
                     qPrintable(QDir::toNativeSeparators(commonAppDataDir())));
        Dialogs::critical(nullptr, QCoreApplication::translate("main", "Error"),
                          QCoreApplication::translate(
                              "main", "You must have Administrator Privileges the first time Lumisto is run."));
        return false;
    }

    // Workbooks of a run that was killed still lie in the temporary folder.
    SpreadsheetWriter::removeLeftoverFolders();

    initializeDeveloperMode(QProcess::systemEnvironment());
    installProtocolServices();
    return true;
}

void initializeDeveloperMode(const QStringList& environment)
{
    DeveloperState state;
    state.mode = developerModeFromEnvironment(environment, FKSettings().developerCode());
    if (state.mode) {
        QFile file(developerSettingsFilePath());
        if (file.open(QIODevice::ReadOnly | QIODevice::Text))
            readDeveloperSettings(file, state);
    }
    setDeveloperState(state);
    installInstrumentDeveloperSwitches(state);
}

void installInstrumentDeveloperSwitches(const DeveloperState& state)
{
    OstrelNative::DeveloperSwitches switches;
    if (state.mode) {
        switches.developerMode = true;
        switches.settings = state.settings;
    }
    OstrelNative::installDeveloperSwitches(switches);
}

void installProtocolServices()
{
    ProtocolSettings::ValidationServices services;
    services.supportedImagerTypes = &ImagerManagerIF::supportedImagerTypes;
    services.checkTrayCalibration = &ImagerManager::checkTrayCalibration;
    services.isStandardDefined = &StandardsManager::isStandardDefined;
    ProtocolSettings::setValidationServices(std::move(services));
    ProtocolSettings::setApplicationLookup(&ImagerManager::builtInApplication);
}

QString translationFilePath()
{
    const QString stem = developerMode() && isDeveloperSettingSet("FORCE_TRANSLATION")
                             ? QStringLiteral("Lumisto_zh_CN")
                             : QStringLiteral("Lumisto_") + QLocale::system().name();
    return QDir::toNativeSeparators(QDir(QCoreApplication::applicationDirPath()).absolutePath()) + QDir::separator()
           + stem;
}

void installTranslation(QTranslator& translator)
{
    const QString path = translationFilePath();
    if (translator.load(path))
        qDebug() << "Load translation file" << path;
    QCoreApplication::installTranslator(&translator);
}

void setApplicationStyle()
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

void initMainResources()
{
    Q_INIT_RESOURCE(main);
}

void leaveStartFolder()
{
    if (::chdir(QFile::encodeName(QDir::homePath()).constData()) == 0)
        return;
    // "/" is always there to enter.
    [[maybe_unused]] const int entered = ::chdir("/");
}
