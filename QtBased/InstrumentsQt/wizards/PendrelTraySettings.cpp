#include "wizards/PendrelTraySettings.h"

#include "ProtocolIO.h"
#include "protocols/Application.h"
#include "settings/DataFolders.h"
#include "settings/DeveloperMode.h"
#include "settings/HeldSettingsRetry.h"
#include "settings/ProductName.h"
#include "settings/SettingsTurn.h"
#include "settings/XmlFileRead.h"
#include "system/Exception.h"
#include "saving/FileReadLock.h"
#include "saving/GuardedSaveFile.h"
#include "saving/SaveTexts.h"
#include "widgets/Dialogs.h"

#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <array>

namespace {

const char* const kFolder = "PNV";
const char* const kAvailableList = "Plates_Available";
const char* const kSeenList = "Plates_Seen";

using Flags = std::array<bool, PendrelTraySettingsIF::kTrayCount>;

// The tray type a "Plate_Type" text names: its decimal number, 0 for a text
// that is no number, and -1 for a number too large to hold (no tray either).
int trayTypeOf(const QString& text)
{
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    const QString trimmed = text.trimmed();
    if (!integer.match(trimmed).hasMatch())
        return 0;
    bool inRange = false;
    const int value = trimmed.toInt(&inRange);
    return inRange ? value : -1;
}

// The trays a list names: the list is the first element of its name below the
// document's root, whatever the root is called. The file is outside input: an
// entry without a "Plate_Type" and a number that is no tray name nothing. A
// "Plate_Type" whose text is not a number at all reads as 0, the UV tray. A
// missing file reads as an empty list; read tells how the read came out: a
// list not read whole is not known.
Flags readList(const QString& path, const char* listName, XmlFileRead* read = nullptr)
{
    Flags flags{};
    QDomDocument document;
    const XmlFileRead outcome = readXmlFile(path, &document);
    if (read)
        *read = outcome;
    if (outcome.outcome != XmlFileRead::Outcome::Whole)
        return flags;
    const QDomElement root = document.documentElement();
    const QDomElement list = root.firstChildElement(QLatin1String(listName));
    for (QDomNode node = list.firstChild(); !node.isNull(); node = node.nextSibling()) {
        const QDomElement type = node.toElement().firstChildElement(QStringLiteral("Plate_Type"));
        if (type.isNull())
            continue;
        const int tray = trayTypeOf(type.text());
        if (tray >= 0 && tray < PendrelTraySettingsIF::kTrayCount)
            flags[tray] = true;
    }
    return flags;
}

// Replaces the list file whole; false when it cannot be written, and cause
// then says why.
bool writeList(const QString& path, const char* listName, const Flags& flags, QString& cause)
{
    QDomDocument document(QStringLiteral("XML"));
    QDomElement root = document.createElement(QStringLiteral("root"));
    document.appendChild(root);
    QDomElement list = document.createElement(QLatin1String(listName));
    root.appendChild(list);
    for (int tray = 0; tray < PendrelTraySettingsIF::kTrayCount; ++tray) {
        if (!flags[tray])
            continue;
        QDomElement plate = document.createElement(QStringLiteral("Plate"));
        QDomElement type = document.createElement(QStringLiteral("Plate_Type"));
        type.appendChild(document.createTextNode(QString::number(tray)));
        plate.appendChild(type);
        list.appendChild(plate);
    }
    GuardedSaveFile file(path);
    // The mode is set here, not left to the umask: under umask 0 the list
    // would be writable by everyone, who could then mark any tray set up.
    file.setPermissions(dataFilePermissions());
    if (file.open(QIODevice::WriteOnly) && writeToSaveFile(file, document.toByteArray(1)) && commitSaveFile(file))
        return true;
    // The old list stays as it was.
    cause = saveFileFailure(file);
    qDebug() << "PendrelPlateSettings::~PendrelPlateSettings: Error saving plateSettings";
    return false;
}

} // namespace

PendrelTraySettings::PendrelTraySettings(bool simulated) : PendrelTraySettingsIF(simulated)
{
    PendrelTraySettingsIF::clearAllTrays();
    readSettings();
}

PendrelTraySettings::~PendrelTraySettings() = default;

bool PendrelTraySettings::isPersistent() const
{
    return !isSimulated() || (developerMode() && isDeveloperSettingSet("PNV_SIM_WINDOW"));
}

QString PendrelTraySettings::commonFolder() const
{
    return QDir(commonAppDataDir()).filePath(QLatin1String(kFolder));
}

QString PendrelTraySettings::userFolder() const
{
    return QDir(userAppDataProductDir()).filePath(QLatin1String(kFolder));
}

QString PendrelTraySettings::settingsFileName() const
{
    return isSimulated() ? QStringLiteral("simplatesettings.xml") : QStringLiteral("platesettings.xml");
}

QString PendrelTraySettings::defaultProtocolPath(int tray) const
{
    const std::string key = PendrelApplication::trayTypeKey(tray);
    if (key.empty())
        return QString();
    const QString name = (isSimulated() ? QStringLiteral("sim ") : QString()) + QString::fromStdString(key)
                       + QLatin1Char('.') + protocolFileExtension();
    return QDir(userFolder()).filePath(name);
}

void PendrelTraySettings::readSettings()
{
    try {
        if (!isPersistent()) {
            for (int tray = 0; tray < kTrayCount; ++tray) {
                PendrelTraySettingsIF::setTrayAvailable(tray);
                PendrelTraySettingsIF::setTraySeen(tray);
            }
        } else {
            const Flags available = readList(QDir(commonFolder()).filePath(settingsFileName()), kAvailableList);
            const Flags seen = readList(QDir(userFolder()).filePath(settingsFileName()), kSeenList);
            for (int tray = 0; tray < kTrayCount; ++tray) {
                if (available[tray])
                    PendrelTraySettingsIF::setTrayAvailable(tray);
                if (seen[tray])
                    PendrelTraySettingsIF::setTraySeen(tray);
            }
        }
        // A protocol file of a tray that is not initialised does not count.
        for (int tray = 0; tray < kTrayCount; ++tray) {
            if (isTrayAvailable(tray) && QFileInfo::exists(defaultProtocolPath(tray)))
                setDefaultProtocolFound(tray, true);
        }
    } catch (...) {
        qDebug() << "PendrelPlateSettings::~PendrelPlateSettings: Error reading plateSettings";
    }
}

void PendrelTraySettings::writeSettings()
{
    if (!isPersistent()) {
        mAvailableChanges = Changes{};
        mSeenChanges = Changes{};
        return;
    }
    QStringList unsaved;
    QStringList held;
    QStringList causes;
    try {
        // Both lists are written at every write, so the first tray set up on
        // a fresh computer also makes the user's list, empty. Each carries
        // only this run's changes onto what its file holds now, within the
        // file's turn: a tray another program set up or saw meanwhile stays
        // in the list, and this run takes it from there. A change that cannot
        // be written holds until the program ends and goes along with the
        // next write. A list left unwritten matters only when it then says
        // something else than this run knows: a user without write access to
        // the machine-wide folder who merely sees a tray again is not
        // troubled, but a tray just set up that would read as new at the
        // next start is told.
        const auto keep = [&](const QString& path, const char* listName, SettingsTurn::Scope scope,
                              Changes& changes, bool available) {
            QString cause;
            SettingsTurn turn;
            XmlFileRead read;
            Flags onFile{};
            bool written = false;
            // The window waits for no other program: changes held back go
            // with the next write.
            const SettingsTurn::Outcome outcome = turn.takeFor(path, scope, 0);
            const bool taken = outcome == SettingsTurn::Outcome::Taken;
            onFile = readList(path, listName, &read);
            bool busy = outcome == SettingsTurn::Outcome::Busy;
            if (!read.known()) {
                // A list that could not be read whole is not one to stand in
                // for: nothing is written over it, and the changes wait.
                busy = read.outcome == XmlFileRead::Outcome::Busy;
                cause = read.cause;
            } else if (taken) {
                Flags flags = onFile;
                for (int tray = 0; tray < kTrayCount; ++tray) {
                    if (changes[tray] != 0)
                        flags[tray] = changes[tray] > 0;
                }
                written = writeList(path, listName, flags, cause);
                if (written)
                    onFile = flags;
            } else {
                cause = turn.cause();
            }
            const bool readable = read.known();
            bool lost = false;
            for (int tray = 0; tray < kTrayCount; ++tray) {
                const bool wanted = changes[tray] > 0;
                if (changes[tray] != 0 && readable && onFile[tray] == wanted)
                    changes[tray] = 0;
                lost = lost || changes[tray] != 0;
                // The trays this run did not change are as the file has them.
                if (readable && changes[tray] == 0) {
                    setTrayBits(tray, available ? onFile[tray] : isTrayAvailable(tray),
                                available ? isTraySeen(tray) : onFile[tray]);
                }
            }
            if (lost && busy) {
                held << QDir::toNativeSeparators(path);
            } else if (lost) {
                unsaved << QDir::toNativeSeparators(path);
                if (!cause.isEmpty() && !causes.contains(cause))
                    causes << cause;
            }
        };
        // Every user may mark a tray initialised, so the machine-wide list is
        // group-writable; nobody else may change it.
        if (!createCommonAppDataSubdir(QLatin1String(kFolder)))
            qDebug().noquote() << QStringLiteral("Unable to create directory: ") + QLatin1String(kFolder);
        keep(QDir(commonFolder()).filePath(settingsFileName()), kAvailableList, SettingsTurn::Scope::Shared,
             mAvailableChanges, true);
        if (!createDataFolder(userFolder()))
            qDebug().noquote() << QStringLiteral("Unable to create directory: ") + userFolder();
        keep(QDir(userFolder()).filePath(settingsFileName()), kSeenList, SettingsTurn::Scope::UsersOwn, mSeenChanges,
             false);
    } catch (...) {
        qDebug() << "PendrelPlateSettings::~PendrelPlateSettings: Error saving plateSettings";
    }
    // What another program's turn or lock held back is written at the next
    // chance, without a word now. That write holds again what is still held
    // back; what fails there for another cause it tells, once, as any write
    // does, and the change stays for the next write.
    if (!held.isEmpty()) {
        HeldSettingsRetry::retryLater(this, held.join(QStringLiteral(", ")), [this] {
            writeSettings();
            return true;
        });
    }
    if (!unsaved.isEmpty())
        Dialogs::warning(nullptr, productName(),
                         withCause(tr("The tray settings could not be saved to %1.\nThe change will be lost when "
                                      "the program ends.")
                                       .arg(unsaved.join(QStringLiteral(", "))),
                                   causes.join(QLatin1Char('\n'))));
}

void PendrelTraySettings::setTrayAvailable(int tray)
{
    if (!valid(tray))
        return;
    PendrelTraySettingsIF::setTrayAvailable(tray);
    mAvailableChanges[tray] = 1;
    writeSettings();
}

void PendrelTraySettings::clearTrayAvailable(int tray)
{
    if (!valid(tray))
        return;
    PendrelTraySettingsIF::clearTrayAvailable(tray);
    mAvailableChanges[tray] = -1;
    writeSettings();
}

void PendrelTraySettings::setTraySeen(int tray)
{
    if (!valid(tray))
        return;
    PendrelTraySettingsIF::setTraySeen(tray);
    mSeenChanges[tray] = 1;
    writeSettings();
}

void PendrelTraySettings::clearAllTrays()
{
    PendrelTraySettingsIF::clearAllTrays();
    mAvailableChanges.fill(-1);
    mSeenChanges.fill(-1);
    writeSettings();
}
ProtocolSettings PendrelTraySettings::readDefaultProtocol(int tray) const
{
    if (!hasDefaultProtocol(tray))
        return ProtocolSettings(0);
    // No document the user opens: a save of it that did not finish is put
    // back here, or it is not known (and the user told whose save it was),
    // which is no protocol to run.
    const QString path = defaultProtocolPath(tray);
    if (FileReadLock(path).notKnown())
        throw OstrelNative::Exception(
            tr("A save of %1 did not finish, so it was not read.").arg(QDir::toNativeSeparators(path)));
    return loadProtocolFile(path);
}

bool PendrelTraySettings::writeDefaultProtocol(int tray, const ProtocolSettings& protocol)
{
    const auto* application = dynamic_cast<const PendrelApplication*>(protocol.application());
    if (!valid(tray) || protocol.imagerType() != 4 || !application || application->trayType() != tray)
        return false;
    try {
        if (!createDataFolder(userFolder()))
            return false;
        // Nothing is written over a file torn by a save that cannot be put back.
        const QString path = defaultProtocolPath(tray);
        if (QFileInfo::exists(path) && FileReadLock(path).notKnown())
            return false;
        saveProtocolFile(&protocol, path);
    } catch (...) {
        return false;
    }
    setDefaultProtocolFound(tray, true);
    return true;
}
