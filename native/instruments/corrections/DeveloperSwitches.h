// The developer switches of the correction images ("NO_DARK", "NO_FLAT",
// "DRK_SUB_OFFSET"). They exist to look at raw sensor data on the bench, so
// they count only in developer mode: start-up installs the mode and the
// settings read from the developer file, and outside developer mode every
// switch reads as absent whatever the file says.
#pragma once

#include <map>
#include <string>

namespace OstrelNative {

struct DeveloperSwitches
{
    bool developerMode = false;
    std::map<std::string, std::string> settings;
};

// Replaces the switches in force; an empty object switches them all off.
void installDeveloperSwitches(const DeveloperSwitches& switches);

// The value of the switch, or the empty text when it is not set or developer
// mode is off.
std::string developerSwitch(const std::string& key);

// A whole decimal integer (optional sign, digits, nothing else) in range.
bool parseDecimalInt(const std::string& text, int& value);
bool parseDecimalUInt16(const std::string& text, uint16_t& value);

} // namespace OstrelNative
