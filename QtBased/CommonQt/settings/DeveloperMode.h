// Developer mode: switched on at start-up by an environment variable that holds
// the developer code, with options read from a key=value file in the home
// folder. The state is filled once, before the main window exists, and only
// read afterwards: lookups never insert, so the views, the imagers and the
// protocol-run threads may read it at the same time.
#pragma once

#include <map>
#include <string>

class QIODevice;
class QString;
class QStringList;

struct DeveloperState
{
    bool mode = false;
    // The accepted lines of the settings file, a later line replacing an earlier one.
    std::map<std::string, std::string> settings;
    // ", KEY" or ", KEY=VALUE" per accepted line, for the main window title.
    std::string summary;
};

// "LUMISTO_DEV_MODE".
extern const char kDeveloperModeVariable[];

// Whether one of the NAME=VALUE entries switches developer mode on: an entry
// that starts with the variable's name holds, after the name and one more
// character, a decimal number equal to the code.
bool developerModeFromEnvironment(const QStringList& environment, int code);

// "LumistoDevModeSettings.txt" in the user's home folder.
QString developerSettingsFilePath();

// Reads the key=value lines of an open settings file into the state. A line is
// taken when it splits at "=" into exactly two parts, the key does not start
// with "#" and the value does not start with "0"; nothing is trimmed.
void readDeveloperSettings(QIODevice& file, DeveloperState& state);

// The state in force (empty until start-up installs one).
const DeveloperState& developerState();
// Start-up installs the state once; tests install their own.
void setDeveloperState(const DeveloperState& state);

bool developerMode();
// The value stored for the key; empty when the key is absent.
std::string developerSetting(const std::string& key);
// A key counts as set when it holds a non-empty value.
bool isDeveloperSettingSet(const std::string& key);
const std::string& developerSettingsSummary();
