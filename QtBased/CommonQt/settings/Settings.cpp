#include "settings/Settings.h"

#include "settings/DataFolders.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

const char kSettingsOrganizationName[] = "Varnel";
const char kSettingsApplicationName[] = "Lumisto";

namespace {

QVariant readValue(const QSettings& store, const QString& group, const QString& key)
{
    // value() is const, but groups are state of the object; a copy of the key
    // path does the same without entering and leaving the group.
    return store.value(group + QLatin1Char('/') + key, QVariant());
}

void writeValue(QSettings& store, const QString& group, const QString& key, const QVariant& value)
{
    store.beginGroup(group);
    store.setValue(key, value);
    store.endGroup();
}

std::mutex gReporterMutex;
Settings::WriteFailureReporter gReporter;
std::atomic<bool> gReported{false};

void reportWriteFailure(const QString& file)
{
    // Once per run: every later settings object would fail the same way.
    if (gReported.exchange(true))
        return;
    const QString message =
        QCoreApplication::translate("Settings", "The settings could not be saved to '%1'. "
                                                "The settings file was left as it was.")
            .arg(file);
    Settings::WriteFailureReporter reporter;
    {
        std::lock_guard<std::mutex> lock(gReporterMutex);
        reporter = gReporter;
    }
    if (reporter)
        reporter(message);
    else
        qWarning("%s", qPrintable(message));
}

bool sameValue(const QVariant& stored, const QVariant& written)
{
    if (stored == written)
        return true;
    // An empty list is written as no value.
    if (!written.isValid())
        return !stored.isValid() || stored.toStringList().isEmpty();
    // An integer or a flag set in this run reads back as its text.
    return stored.isValid() && written.isValid() && written.userType() == QMetaType::QString
        && stored.toString() == written.toString();
}

// Whether the file at `alias` (another name of the store's file, so that Qt's
// cache of parsed files does not answer for it) holds exactly the store's keys
// and values.
bool fileHoldsStore(QSettings& store, const QString& alias)
{
    const bool fallbacks = store.fallbacksEnabled();
    store.setFallbacksEnabled(false);
    const QStringList keys = store.allKeys();
    QSettings written(alias, QSettings::IniFormat);
    bool same = written.status() == QSettings::NoError && written.allKeys().size() == keys.size();
    for (int i = 0; same && i < keys.size(); ++i)
        same = sameValue(store.value(keys[i]), written.value(keys[i]));
    store.setFallbacksEnabled(fallbacks);
    return same;
}

// Flushes one store. The folder is made first so that it gets the data folder
// permissions, and the file is narrowed afterwards: the toolkit creates both
// with the process umask alone.
//
// The toolkit writes through a temporary file, but drops an error of the last
// buffered write (a full disk, a file-size limit) and renames a short file over
// the old one. So the old file is kept under a second name (a hard link costs
// no space), the new one is read back, and unless it holds every key and value
// the old one is put back and the failure reported.
void flush(QSettings& store)
{
    // The second names are per process; one flush at a time within it.
    static std::mutex flushMutex;
    std::lock_guard<std::mutex> lock(flushMutex);
    const QString file = store.fileName();
    createDataFolder(QFileInfo(file).absolutePath());
    // Another instance of the program may write the same file (a second start
    // hands over to the first one). Its write between our write and our check
    // would read as a damaged file, and putting our old file back would then
    // lose both writes; so the instances take turns for the whole flush. Where
    // the turn cannot be had, the file is written as the toolkit alone would.
    QLockFile turn(file + QStringLiteral(".flush.lock"));
    turn.setStaleLockTime(30000);
    if (!turn.tryLock(10000)) {
        store.sync();
        if (store.status() != QSettings::NoError)
            reportWriteFailure(file);
        return;
    }
    const QByteArray native = QFile::encodeName(file);
    const QByteArray kept = native + ".keep." + QByteArray::number(qint64(::getpid()));
    ::unlink(kept.constData());
    struct stat before;
    const bool existed = ::stat(native.constData(), &before) == 0;
    const bool hadFile = existed && ::link(native.constData(), kept.constData()) == 0;

    store.sync();
    bool written = store.status() == QSettings::NoError;
    struct stat after;
    const bool exists = ::stat(native.constData(), &after) == 0;
    // A store without changes leaves its file alone: nothing to check then.
    const bool replaced = exists
        && (!existed || after.st_ino != before.st_ino || after.st_size != before.st_size
            || after.st_mtim.tv_sec != before.st_mtim.tv_sec || after.st_mtim.tv_nsec != before.st_mtim.tv_nsec);
    if (written && replaced) {
        const QByteArray alias = native + ".check." + QByteArray::number(qint64(::getpid()));
        ::unlink(alias.constData());
        written = ::link(native.constData(), alias.constData()) == 0
            && fileHoldsStore(store, QFile::decodeName(alias));
        ::unlink(alias.constData());
    }
    if (written) {
        if (hadFile)
            ::unlink(kept.constData());
        if (QFileInfo::exists(file))
            restrictDataPermissions(file);
        return;
    }
    // Put the old file back; a file that did not exist before goes again.
    // Where the old one could not be kept (no hard links), the new one stays.
    if (hadFile)
        ::rename(kept.constData(), native.constData());
    else if (!existed)
        ::unlink(native.constData());
    reportWriteFailure(file);
}

} // namespace

void Settings::setWriteFailureReporter(WriteFailureReporter reporter)
{
    std::lock_guard<std::mutex> lock(gReporterMutex);
    gReporter = std::move(reporter);
    gReported = false;
}

Settings::Settings(const QString& organization, const QString& application)
{
    // The machine-wide store lives in the data root (the platform's system scope
    // is not writable); the user store follows the user's configuration folder.
    // Both are looked up afresh so that each object sees the current environment.
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, commonAppDataDir());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    mSystemStore = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::SystemScope, organization, application);
    mUserStore = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, organization, application);
}

Settings::~Settings()
{
    flush(*mSystemStore);
    mSystemStore.reset();
    flush(*mUserStore);
    mUserStore.reset();
}

QVariant Settings::systemValue(const QString& group, const QString& key) const
{
    return readValue(*mSystemStore, group, key);
}

void Settings::setSystemValue(const QString& group, const QString& key, const QVariant& value)
{
    writeValue(*mSystemStore, group, key, value);
}

bool Settings::containsSystemValue(const QString& group, const QString& key) const
{
    return systemValue(group, key).isValid();
}

QVariant Settings::userValue(const QString& group, const QString& key) const
{
    return readValue(*mUserStore, group, key);
}

void Settings::setUserValue(const QString& group, const QString& key, const QVariant& value)
{
    writeValue(*mUserStore, group, key, value);
}

bool Settings::containsUserValue(const QString& group, const QString& key) const
{
    return userValue(group, key).isValid();
}
