#include "settings/Settings.h"

#include "settings/DataFolders.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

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

// Flushes one store. The folder is made first so that it gets the data folder
// permissions, and the file is narrowed afterwards: the toolkit creates both
// with the process umask alone.
void flush(QSettings& store)
{
    const QString file = store.fileName();
    createDataFolder(QFileInfo(file).absolutePath());
    store.sync();
    if (QFileInfo::exists(file))
        restrictDataPermissions(file);
}

} // namespace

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
