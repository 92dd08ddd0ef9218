/*
 * Checks how developer mode is switched on and how its settings are read. The first test matches
 * environment entries against the code 37. The second parses a settings text held in memory into a
 * DeveloperState, then installs that state as the current one so that the lookup functions can be
 * asked about it.
 */
#include "settings/DeveloperMode.h"

#include <QBuffer>
#include <QStringList>

#include <gtest/gtest.h>

TEST(DeveloperMode, EnvironmentEntriesThatStartWithTheNameAreRead)
{
    struct Case
    {
        QStringList environment;
        bool on;
    } cases[] = {
        {{"HOME=/home/a", "LUMISTO_DEV_MODE=37"}, true},
        {{"LUMISTO_DEV_MODE=36"}, false},
        {{"LUMISTO_DEV_MODE=x37"}, false},
        {{"LUMISTO_DEV_MODE="}, false},
        // A longer name is read from the same place: its value is not the code.
        {{"LUMISTO_DEV_MODE_X=37"}, false},
        {{"LUMISTO_DEV_MODEX37"}, true},
        // Another entry does not switch it off again.
        {{"LUMISTO_DEV_MODE=37", "LUMISTO_DEV_MODE_2=1"}, true},
        {{"OTHER_LUMISTO_DEV_MODE=37"}, false},
    };
    // One character after the name is skipped whatever it is: "LUMISTO_DEV_MODEX37" leaves "37"
    // and matches, "LUMISTO_DEV_MODE_X=37" leaves "X=37" and does not.
    for (const Case& c : cases)
        EXPECT_EQ(developerModeFromEnvironment(c.environment, 37), c.on) << qPrintable(c.environment.join(' '));
}

TEST(DeveloperMode, SettingsFileLinesAndSummary)
{
    QByteArray text = "HIRES_MAX_ZOOM=8\n"
                      "CLEAN_TITLE=1\n"
                      "#NO_FLAT=1\n"
                      "NO_DARK=0\n"
                      "IMG_AVG_CNT=05\n"
                      "A=B=C\n"
                      "EMPTY=\n"
                      " SPACED=1\r\n"
                      "no equals sign\n"
                      "HIRES_MAX_ZOOM=4\n";
    QBuffer file(&text);
    file.open(QIODevice::ReadOnly | QIODevice::Text);
    DeveloperState state;
    state.mode = true;
    readDeveloperSettings(file, state);

    // The second HIRES_MAX_ZOOM line replaces the first here, while the summary lists both in file
    // order.
    const std::map<std::string, std::string> expected = {
        {"HIRES_MAX_ZOOM", "4"}, {"CLEAN_TITLE", "1"}, {"EMPTY", ""}, {" SPACED", "1"}};
    EXPECT_EQ(state.settings, expected);
    EXPECT_EQ(state.summary, ", HIRES_MAX_ZOOM=8, CLEAN_TITLE, EMPTY=,  SPACED, HIRES_MAX_ZOOM=4");

    // The current state is shared, so it is put back at the end for the tests that follow.
    const DeveloperState saved = developerState();
    setDeveloperState(state);
    EXPECT_TRUE(isDeveloperSettingSet("CLEAN_TITLE"));
    EXPECT_FALSE(isDeveloperSettingSet("EMPTY")); // listed, but not set
    EXPECT_FALSE(isDeveloperSettingSet("NO_DARK"));
    EXPECT_EQ(developerSetting("ABSENT"), "");
    EXPECT_EQ(developerState().settings.count("ABSENT"), 0u); // looking up never inserts
    setDeveloperState(saved);
}
