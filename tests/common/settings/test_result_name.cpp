/*
 * Checks how the name of a result is put together from the protocol preferences, and how those
 * preferences are stored. Composing joins the enabled parts with single spaces, and an optional
 * callback reports names already taken, which adds a numbered suffix. The last test saves the
 * preferences and reads them back.
 */
#include "settings/FKSettings.h"
#include "settings/ProtocolPrefSettings.h"
#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

ProtocolPrefSettings prefs(bool prefix, const QString& text, bool user, bool date, bool time)
{
    ProtocolPrefSettings p;
    p.addPrefix = prefix;
    p.namePrefix = text;
    p.addUserName = user;
    p.addDate = date;
    p.addTime = time;
    return p;
}

} // namespace

TEST(ResultName, ComposesTheEnabledPartsInOrder)
{
    // The 59 seconds are dropped, not rounded up: 07:05:59 gives "07hr 05min".
    const QDateTime morning(QDate(2024, 3, 9), QTime(7, 5, 59));
    struct Case
    {
        ProtocolPrefSettings prefs;
        QString expected;
    };
    // The prefix "50%1 %2" must come out unchanged, so user text may not be treated as a pattern
    // with placeholders.
    const Case cases[] = {
        {ProtocolPrefSettings(), "Jane Doe 2024-03-09 07hr 05min"},
        {prefs(true, "Run", false, false, false), "Run"},
        {prefs(true, "Run", true, true, true), "Run Jane Doe 2024-03-09 07hr 05min"},
        {prefs(false, "Run", false, false, true), "07hr 05min"},
        {prefs(false, "Run", false, false, false), ""},
        {prefs(true, "50%1 %2", false, false, true), "50%1 %2 07hr 05min"},
        {prefs(true, "", false, true, false), "2024-03-09"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(composeResultName(c.prefs, "Jane Doe", morning), c.expected);

    const QDateTime evening(QDate(2024, 12, 31), QTime(23, 59, 0));
    EXPECT_EQ(composeResultName(ProtocolPrefSettings(), "jd", evening), "jd 2024-12-31 23hr 59min");
}

TEST(ResultName, UniqueNamesSkipOpenDocuments)
{
    const QDateTime now(QDate(2024, 3, 9), QTime(14, 7));
    // "Run" and "Run-1" are both taken, so the first free suffix is 2.
    QSet<QString> open{"Run", "Run-1", "-1"};
    const auto inUse = [&open](const QString& name) { return open.contains(name); };

    EXPECT_EQ(composeResultName(prefs(true, "Run", false, false, false), "x", now, inUse), "Run-2");
    EXPECT_EQ(composeResultName(prefs(true, "Other", false, false, false), "x", now, inUse), "Other");
    // Once the empty name is taken too, it gets a suffix like any other; "-1" is in the set
    // already, which leaves "-2".
    open.insert("");
    EXPECT_EQ(composeResultName(prefs(false, "", false, false, false), "x", now, inUse), "-2");
    EXPECT_EQ(composeResultName(prefs(true, "Run", false, false, false), "x", now), "Run") << "no check asked for";
}

TEST(ResultName, PreferencesLiveInTheirGroup)
{
    TemporaryHome home;
    FKSettings().initDefaults();
    {
        // The inner scope ends this object before the file is read again.
        FKSettings settings;
        const ProtocolPrefSettings loaded = settings.protocolPrefSettings();
        EXPECT_FALSE(loaded.addPrefix);
        EXPECT_EQ(loaded.namePrefix, "Run");
        EXPECT_TRUE(loaded.addUserName && loaded.addDate && loaded.addTime);
        prefs(true, "Gel", false, true, false).save(settings);
    }
    TemporaryHome::expireCachedCopy(home.userIni());
    const ProtocolPrefSettings reloaded = FKSettings().protocolPrefSettings();
    EXPECT_TRUE(reloaded.addPrefix);
    EXPECT_EQ(reloaded.namePrefix, "Gel");
    EXPECT_FALSE(reloaded.addUserName);
    EXPECT_TRUE(reloaded.addDate);
    EXPECT_FALSE(reloaded.addTime);
}
