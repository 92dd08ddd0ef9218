/*
 * Loads and stores the preferences for naming results, and builds a name from them. The member
 * initialisers of the class are the one source of defaults: load() falls back on a fresh record,
 * and writeDefaults() called on such a record offers the same values to the store. The methods
 * share the key constants below, so what one writes another finds. composeResultName() touches no
 * store and works from the record, user name and time it is given.
 */
#include "settings/ProtocolPrefSettings.h"

#include "settings/Settings.h"

#include <QCoreApplication>

namespace {

const QString kGroup = QStringLiteral("ProtocolPrefSettings");
const QString kAddPrefix = QStringLiteral("ResultAddPrefix");
const QString kNamePrefix = QStringLiteral("ResultNamePrefix");
const QString kAddUserName = QStringLiteral("ResultAddUserName");
const QString kAddDate = QStringLiteral("ResultAddDate");
const QString kAddTime = QStringLiteral("ResultAddTime");

// The blank goes in only when something stands before it: "Run" and "Ann" give "Run Ann", while an
// empty name and "Ann" give "Ann".
void appendPart(QString& name, const QString& part)
{
    if (!name.isEmpty())
        name += QLatin1Char(' ');
    name += part;
}

} // namespace

ProtocolPrefSettings::ProtocolPrefSettings() = default;
ProtocolPrefSettings::~ProtocolPrefSettings() = default;

void ProtocolPrefSettings::load(const Settings& settings)
{
    // A value neither store holds is the default, written or not.
    const ProtocolPrefSettings defaults;
    // Validity decides, not content: a stored false or an empty prefix that comes back valid is
    // taken as it is and does not fall back on the default.
    const auto stored = [&settings](const QString& key, const QVariant& fallback) {
        const QVariant value = settings.userValue(kGroup, key);
        return value.isValid() ? value : fallback;
    };
    addPrefix = stored(kAddPrefix, defaults.addPrefix).toBool();
    namePrefix = stored(kNamePrefix, defaults.namePrefix).toString();
    addUserName = stored(kAddUserName, defaults.addUserName).toBool();
    addDate = stored(kAddDate, defaults.addDate).toBool();
    addTime = stored(kAddTime, defaults.addTime).toBool();
}

// Skipping the fields that match what was shown keeps a value changed elsewhere in the meantime
// from being overwritten with the older one the dialog still had.
void ProtocolPrefSettings::save(Settings& settings, const ProtocolPrefSettings* shown) const
{
    if (!shown || shown->addPrefix != addPrefix)
        settings.setUserValue(kGroup, kAddPrefix, addPrefix);
    if (!shown || shown->namePrefix != namePrefix)
        settings.setUserValue(kGroup, kNamePrefix, namePrefix);
    if (!shown || shown->addUserName != addUserName)
        settings.setUserValue(kGroup, kAddUserName, addUserName);
    if (!shown || shown->addDate != addDate)
        settings.setUserValue(kGroup, kAddDate, addDate);
    if (!shown || shown->addTime != addTime)
        settings.setUserValue(kGroup, kAddTime, addTime);
}

// The values offered are this object's current ones, so call it on a fresh record; after load()
// they would be the user's own.
void ProtocolPrefSettings::writeDefaults(Settings& settings) const
{
    const std::pair<const QString*, QVariant> fields[] = {
        {&kAddPrefix, addPrefix}, {&kNamePrefix, namePrefix}, {&kAddUserName, addUserName},
        {&kAddDate, addDate},     {&kAddTime, addTime},
    };
    for (const auto& field : fields) {
        settings.setUserDefault(kGroup, *field.first, field.second);
    }
}

// With the default preferences and user "Ann" at 14:07, the untranslated name is "Ann", the date
// and "14hr 07min"; "Run" is absent because addPrefix starts as false. With every part switched
// off the name is empty.
QString composeResultName(const ProtocolPrefSettings& prefs, const QString& userName, const QDateTime& now,
                          const std::function<bool(const QString&)>& isNameInUse)
{
    QString name;
    if (prefs.addPrefix)
        name = prefs.namePrefix;
    if (prefs.addUserName)
        appendPart(name, userName);
    // Date and time come from one reading of the clock, so that a name made
    // at midnight or on the hour never mixes two moments.
    if (prefs.addDate)
        appendPart(name, now.date().toString(QCoreApplication::translate("ProtocolPrefSettings", "yyyy-MM-dd")));
    if (prefs.addTime) {
        // Formed on its own: a %-marker in the prefix or user name stays as typed.
        const QString time = QCoreApplication::translate("ProtocolPrefSettings", "%1hr %2min")
                                 .arg(now.time().toString(QStringLiteral("hh")), now.time().toString(QStringLiteral("mm")));
        appendPart(name, time);
    }
    if (isNameInUse && isNameInUse(name)) {
        // Each suffix goes on the bare name, not on the last candidate: with "Run" and "Run-1" in
        // use the result is "Run-2". The loop ends only when the callback answers false, so it
        // must do so for some suffix.
        for (qint64 suffix = 1;; ++suffix) {
            const QString candidate = name + QStringLiteral("-%1").arg(suffix);
            if (!isNameInUse(candidate))
                return candidate;
        }
    }
    return name;
}
