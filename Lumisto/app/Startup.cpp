#include "app/Startup.h"
#include "app/SingleInstance.h"

#include "cameras/Camera.h"
#include "corrections/DeveloperSwitches.h"
#include "document/StandardsManager.h"
#include "imagers/ImagerManager.h"
#include "output/SpreadsheetWriter.h"
#include "protocols/ProtocolSettings.h"
#include "saving/UnfinishedSaves.h"
#include "settings/DataFolders.h"
#include "settings/DeveloperMode.h"
#include "settings/FKSettings.h"
#include "settings/HeldSettingsRetry.h"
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
#include <QTranslator>

#include <algorithm>
#include <atomic>
#include <limits>
#include <cstdio>

#include <unistd.h>

namespace {

// Set when the start-up stops before the main window: a settings failure told
// meanwhile would otherwise open its box inside the one that explains the stop,
// and the program could not end when that one is dismissed.
std::atomic<bool> gStartupAbandoned{false};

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
    // What another program's turn or lock held back is written as soon as
    // it can be, never waiting on the window's thread; the defaults a file
    // not read whole kept from the start are set once every file reads whole.
    if (!HeldSettingsRetry::instance()) {
        auto* retry = new HeldSettingsRetry(qApp);
        QObject::connect(retry, &HeldSettingsRetry::filesKnown, retry, [] { FKSettings().initDefaults(); });
    }

    // The camera layer keeps a stored readout time-out only within its range.
    OstrelNative::setCameraReadoutTimeout(
        static_cast<int>(std::min<uint>(FKSettings().brannocReadoutTimeout(), std::numeric_limits<int>::max())));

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

void finishApplication()
{
    // The last chance for what was held back; the user hears once of a
    // change of his that never reached its file.
    const QString unwritten = HeldSettingsRetry::unwrittenAtTheEnd();
    if (!unwritten.isEmpty())
        Dialogs::warning(nullptr, QCoreApplication::translate("main", "Error"), unwritten);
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

QString takeCommandLine(const QStringList& arguments, QStringList* refused)
{
    rememberStartFolder();
    const QString names = SingleInstance::handOverText(arguments, startFolder(), refused);
    if (::chdir(QFile::encodeName(QDir::homePath()).constData()) != 0) {
        // "/" is always there to enter.
        [[maybe_unused]] const int entered = ::chdir("/");
    }
    return names;
}

QString handOverFailedText(const QString& fileList)
{
    QStringList names;
    for (const QString& name : fileList.split(QLatin1Char(';'))) {
        if (!name.isEmpty())
            names.append(QDir::toNativeSeparators(name));
    }
    if (names.isEmpty())
        return QCoreApplication::translate("Startup", "Lumisto is already running but did not answer.");
    return QCoreApplication::translate("Startup",
                                       "Lumisto is already running but did not answer; these files were not "
                                       "opened:\n\n%1")
        .arg(names.join(QLatin1Char('\n')));
}

QString refusedNamesText(const QStringList& refused)
{
    return QCoreApplication::translate(
               "Startup", "%1 cannot be opened: the folder the program was started in is no longer there.")
        .arg(refused.join(QStringLiteral(", ")));
}
