/*
 * Switches developer mode on from environment entries, parses key=value options, and answers
 * lookups from one shared state. Parsing fills only the DeveloperState its caller passes in, so
 * the lookups see nothing of it until setDeveloperState copies it into gState.
 */
#include "settings/DeveloperMode.h"

#include <QDebug>
#include <QDir>
#include <QIODevice>
#include <QStringList>
#include <QTextStream>

const char kDeveloperModeVariable[] = "LUMISTO_DEV_MODE";

namespace {
DeveloperState gState;
} // namespace

bool developerModeFromEnvironment(const QStringList& environment, int code)
{
    const QString name = QString::fromLatin1(kDeveloperModeVariable);
    bool on = false;
    for (const QString& entry : environment) {
        if (!entry.startsWith(name))
            continue;
        // A longer name that starts the same way is read from the same place.
        bool ok = false;
        // The extra 1 steps over the "=": "LUMISTO_DEV_MODE=37" leaves "37". A failed conversion
        // yields 0, so ok must be tested too or a code of 0 would match it.
        const int value = entry.mid(name.size() + 1).toInt(&ok, 10);
        if (ok && value == code)
            on = true;
    }
    return on;
}

QString developerSettingsFilePath()
{
    return QDir(QDir::homePath()).absoluteFilePath(QStringLiteral("LumistoDevModeSettings.txt"));
}

void readDeveloperSettings(QIODevice& file, DeveloperState& state)
{
    qDebug() << "Dev Mode Settings:";
    QTextStream in(&file);
    in.setCodec("UTF-8");
    while (!in.atEnd()) {
        const QString line = in.readLine();
        const QStringList parts = line.split(QLatin1Char('='));
        if (parts.size() != 2)
            continue;
        const QString& key = parts.at(0);
        const QString& value = parts.at(1);
        // The test looks at the first character only, so "0.5" is dropped like "0". An empty value
        // passes and is stored, yet isDeveloperSettingSet reports its key as not set.
        if (key.startsWith(QLatin1Char('#')) || value.startsWith(QLatin1Char('0')))
            continue;
        qDebug() << line;
        state.settings[key.toStdString()] = value.toStdString();
        state.summary += ", " + key.toStdString();
        bool ok = false;
        // "KEY=1" adds just ", KEY" while "KEY=2" adds ", KEY=2". A repeated key is listed again,
        // although the map keeps only its last value.
        if (!(value.toInt(&ok, 10) == 1 && ok))
            state.summary += "=" + value.toStdString();
    }
}

const DeveloperState& developerState()
{
    return gState;
}

void setDeveloperState(const DeveloperState& state)
{
    gState = state;
}

bool developerMode()
{
    return gState.mode;
}

std::string developerSetting(const std::string& key)
{
    const auto it = gState.settings.find(key);
    return it == gState.settings.end() ? std::string() : it->second;
}

bool isDeveloperSettingSet(const std::string& key)
{
    return !developerSetting(key).empty();
}

const std::string& developerSettingsSummary()
{
    return gState.summary;
}
