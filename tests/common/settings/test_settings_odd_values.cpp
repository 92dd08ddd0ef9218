// What a settings file holds never blocks a write that keeps it: a NaN
// (which never equals itself), a section "[/]" or a key "a/" (which the
// toolkit reads back under another name), a value spelled by hand otherwise
// than the toolkit spells it. Each file takes new values with nothing
// reported and nothing lost; only another program's change of the copy is
// told as one.
#include "settings/Settings.h"
#include "settings/SettingsTestHooks.h"

#include "ReportedFailures.h"
#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRect>

#include <cmath>
#include <functional>

namespace {

QByteArray bytesOf(const QString& file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

void setUserValue(const char* key, const QVariant& value)
{
    Settings(kSettingsOrganizationName, kSettingsApplicationName).setUserValue("Test", QLatin1String(key), value);
}

class ToolkitWriteHook
{
public:
    explicit ToolkitWriteHook(std::function<void(const QString&)> hook)
    {
        SettingsTestHooks::setBeforeToolkitWrite(std::move(hook));
    }
    ~ToolkitWriteHook() { SettingsTestHooks::setBeforeToolkitWrite(nullptr); }
};

} // namespace

TEST(SettingsOddValues, NaNsOddKeysAndHandSpellingsTakeNewValuesAndLoseNothing)
{
    struct Case
    {
        const char* what;
        QByteArray file;
        QList<QByteArray> kept; // texts the file holds afterwards, as the toolkit writes them
    };
    const QByteArray nan("@Variant(\\0\\0\\0\\x87\\x7f\\xc0\\0\\0)");
    const Case cases[] = {
        {"no file: a NaN is written beside a plain value", "", {}},
        {"a section named /", "[/]\nodd=section-value\n[Test]\nplain=1\n", {"=section-value\n"}},
        {"a key ending in a slash", "[Test]\nodd/=key-value\nplain=1\n", {"odd=key-value\n"}},
        {"two sections that give one key a value: the later by name wins, as the toolkit reads it",
         "[a\\b]\nc=1\n[a]\nb\\c=2\n[Test]\nplain=1\n", {"b\\c=1\n"}},
        {"a stored NaN", "[Test]\nstored=" + nan + "\nplain=1\n", {"stored=" + nan + "\n"}},
        {"values spelled by hand", "[Test]\ntext=@String(hand)\nrect=@Rect(1  2 3 4)\nplain = \"1\"\n",
         {"text=hand\n", "rect=@@Rect(1  2 3 4)\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryHome home;
        if (!c.file.isEmpty())
            TemporaryHome::writeFile(home.userIni(), c.file);
        ReportedFailures reported;
        {
            Settings settings(kSettingsOrganizationName, kSettingsApplicationName);
            settings.setUserValue("Test", "zoom", std::nanf(""));
            settings.setUserValue("Test", "new", 1);
        }
        // Again over the file as the store left it, NaN and all.
        setUserValue("new", 2);
        setUserValue("zoom", std::nanf(""));
        EXPECT_TRUE(reported.messages.isEmpty()) << qPrintable(reported.messages.join('\n'));
        EXPECT_EQ(TemporaryHome::storedValue(home.userIni(), "Test/new").toInt(), 2);
        EXPECT_TRUE(std::isnan(TemporaryHome::storedValue(home.userIni(), "Test/zoom").toFloat()));
        if (!c.file.isEmpty())
            EXPECT_EQ(TemporaryHome::storedValue(home.userIni(), "Test/plain").toInt(), 1);
        const QByteArray after = bytesOf(home.userIni());
        for (const QByteArray& text : c.kept)
            EXPECT_TRUE(after.contains(text)) << text.constData() << " in\n" << after.constData();
    }
}

// A settings file that an editor saved with the UTF-8 byte-order mark at its
// start (a lab's machine-wide file edited on another system) is read as the
// toolkit reads it, mark skipped: the user's and the machine-wide file take
// new values and keep their keys, the first section's too, nothing reported.
TEST(SettingsOddValues, AFileBeginningWithAByteOrderMarkTakesNewValues)
{
    const QByteArray marked("\xEF\xBB\xBF[Imager]\r\nmodel=Pendrel\r\n[Test]\r\nplain=1\r\nname=Gel \xC3\xA9\r\n");
    for (const bool machineWide : {false, true}) {
        SCOPED_TRACE(machineWide ? "machine-wide" : "the user's");
        TemporaryHome home;
        const QString file = machineWide ? home.machineIni() : home.userIni();
        TemporaryHome::writeFile(file, marked);
        ReportedFailures reported;
        for (const int value : {1, 2}) {
            Settings settings(kSettingsOrganizationName, kSettingsApplicationName);
            if (machineWide)
                settings.setSystemValue("Test", "new", value);
            else
                settings.setUserValue("Test", "new", value);
        }
        EXPECT_TRUE(reported.messages.isEmpty()) << qPrintable(reported.messages.join('\n'));
        EXPECT_EQ(TemporaryHome::storedValue(file, "Test/new").toInt(), 2);
        EXPECT_EQ(TemporaryHome::storedValue(file, "Imager/model").toString(), QStringLiteral("Pendrel"));
        EXPECT_EQ(TemporaryHome::storedValue(file, "Test/plain").toInt(), 1);
        const Settings settings(kSettingsOrganizationName, kSettingsApplicationName);
        EXPECT_EQ((machineWide ? settings.systemValue("Test", "name") : settings.userValue("Test", "name")).toString(),
                  QString::fromUtf8("Gel \xC3\xA9"));
    }
}

// Another program changes a value of the working copy whenever the store is
// about to write it: the store says so and the file stays as it was.
TEST(SettingsOddValues, AnotherProgramsChangeOfTheCopyIsToldAsOne)
{
    TemporaryHome home;
    const QByteArray before("[Test]\nplain=1\n");
    TemporaryHome::writeFile(home.userIni(), before);
    ReportedFailures reported;
    // (Of another size, or the toolkit may take the copy for the one it read.)
    const ToolkitWriteHook hook([](const QString& copy) { TemporaryHome::writeFile(copy, "[Test]\nplain=99\n"); });
    setUserValue("new", 2);
    ASSERT_EQ(reported.messages.size(), 1);
    EXPECT_TRUE(reported.messages[0].contains("was changed by another program")) << qPrintable(reported.messages[0]);
    EXPECT_EQ(bytesOf(home.userIni()), before);
}

// A line put into a settings file by hand that the toolkit writes no such
// line as (a "#" note, a line without '=') is read past as the toolkit reads
// it: the file is known and its values count. A write would drop the line,
// so nothing is written over the file while it stands, and the first write
// it stops tells which file and line, once; the store writes the file again
// once the line is gone. A file with zero bytes in it was cut off: not read.
TEST(SettingsOddValues, ALineThatIsNoSettingIsReadPastAndStopsOnlyTheWritesOverItsFile)
{
    struct Case
    {
        const char* what;
        QByteArray file;
        int line;
    };
    const Case cases[] = {
        {"a note", "[Test]\n# set by the lab\nplain=1\n", 2},
        {"a line without '='", "[Test]\nplain=1\nleft over\n", 3},
        {"a note in a file with the mark and CR LF", "\xEF\xBB\xBF[Test]\r\nplain=1\r\n\r\n#note\r\n", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryHome home;
        TemporaryHome::writeFile(home.userIni(), c.file);
        ReportedFailures reported;
        {
            const Settings settings(kSettingsOrganizationName, kSettingsApplicationName);
            EXPECT_TRUE(settings.filesRead());
            EXPECT_EQ(settings.userValue("Test", "plain").toInt(), 1);
        }
        setUserValue("new", 1);
        setUserValue("new", 2);
        EXPECT_EQ(bytesOf(home.userIni()), c.file);
        ASSERT_EQ(reported.messages.size(), 1) << qPrintable(reported.messages.join('\n'));
        EXPECT_TRUE(reported.messages[0].contains(home.userIni())) << qPrintable(reported.messages[0]);
        EXPECT_TRUE(reported.messages[0].contains(QStringLiteral("Line %1 of the file is no setting").arg(c.line)))
            << qPrintable(reported.messages[0]);

        // The administrator takes the line away.
        TemporaryHome::writeFile(home.userIni(), "[Test]\nplain=1\n");
        setUserValue("new", 3);
        EXPECT_EQ(TemporaryHome::storedValue(home.userIni(), "Test/new").toInt(), 3);
        EXPECT_EQ(TemporaryHome::storedValue(home.userIni(), "Test/plain").toInt(), 1);
    }

    TemporaryHome home;
    const QByteArray cut = QByteArray("[Test]\nplain=1\nne") + QByteArray(16, '\0');
    TemporaryHome::writeFile(home.userIni(), cut);
    ReportedFailures reported;
    EXPECT_FALSE(Settings(kSettingsOrganizationName, kSettingsApplicationName).filesRead());
    setUserValue("new", 1);
    EXPECT_EQ(bytesOf(home.userIni()), cut);
}
