// How the document a protocol run produces is named: an optional fixed prefix,
// the user's name, the date and the time. Stored in the user group
// "ProtocolPrefSettings".
#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

class Settings;

class ProtocolPrefSettings
{
public:
    ProtocolPrefSettings();
    virtual ~ProtocolPrefSettings();

    ProtocolPrefSettings(const ProtocolPrefSettings&) = default;
    ProtocolPrefSettings& operator=(const ProtocolPrefSettings&) = default;

    void load(const Settings& settings);
    // With shown (what a dialog showed), only the fields that differ from
    // it are written.
    void save(Settings& settings, const ProtocolPrefSettings* shown = nullptr) const;
    // Writes this record's value of every key the stores do not hold yet.
    void writeDefaults(Settings& settings) const;

    bool addPrefix = false;
    QString namePrefix = QStringLiteral("Run");
    bool addUserName = true;
    bool addDate = true;
    bool addTime = true;
};

// The result name the preferences ask for at the given moment, its parts joined
// by single blanks: prefix, user name, date "yyyy-MM-dd", time "hhhr mmmin".
// When isNameInUse is given and answers true for the name, "-1", "-2", ... is
// appended until it answers false.
QString composeResultName(const ProtocolPrefSettings& prefs, const QString& userName, const QDateTime& now,
                          const std::function<bool(const QString&)>& isNameInUse = {});
