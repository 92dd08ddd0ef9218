/*
 * Keeps one process-wide set of developer switches behind a mutex and turns their text values into
 * numbers. Installing replaces the whole set under the lock, and a lookup returns a copy made
 * under the same lock, so a caller's text survives a later install. The parsers touch no shared
 * state and report failure through their result.
 */
#include "corrections/DeveloperSwitches.h"

#include <cstdint>
#include <limits>
#include <mutex>

namespace OstrelNative {

namespace {

std::mutex& switchesMutex()
{
    static std::mutex mutex;
    return mutex;
}

DeveloperSwitches& installedSwitches()
{
    static DeveloperSwitches switches;
    return switches;
}

// The limit is checked after each digit, so value is small before the next multiplication and a
// long text cannot overflow. A bare sign fails.
bool parseDigits(const std::string& text, std::size_t start, int64_t limit, int64_t& value)
{
    if (start >= text.size())
        return false;
    value = 0;
    for (std::size_t i = start; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
        if (value > limit)
            return false;
    }
    return true;
}

} // namespace

void installDeveloperSwitches(const DeveloperSwitches& switches)
{
    std::lock_guard<std::mutex> lock(switchesMutex());
    installedSwitches() = switches;
}

std::string developerSwitch(const std::string& key)
{
    std::lock_guard<std::mutex> lock(switchesMutex());
    const DeveloperSwitches& switches = installedSwitches();
    if (!switches.developerMode)
        return std::string();
    const auto found = switches.settings.find(key);
    return found == switches.settings.end() ? std::string() : found->second;
}

bool parseDecimalInt(const std::string& text, int& value)
{
    const bool negative = !text.empty() && text[0] == '-';
    const std::size_t start = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    int64_t magnitude = 0;
    // Negating in 64 bits gives 2147483648, so "-2147483648" parses while "2147483648" fails.
    const int64_t limit = negative ? -static_cast<int64_t>(std::numeric_limits<int>::min())
                                   : std::numeric_limits<int>::max();
    if (!parseDigits(text, start, limit, magnitude))
        return false;
    value = static_cast<int>(negative ? -magnitude : magnitude);
    return true;
}

bool parseDecimalUInt16(const std::string& text, uint16_t& value)
{
    // A minus is not skipped, so even "-0" fails.
    const std::size_t start = (!text.empty() && text[0] == '+') ? 1 : 0;
    int64_t parsed = 0;
    if (!parseDigits(text, start, 65535, parsed))
        return false;
    value = static_cast<uint16_t>(parsed);
    return true;
}

} // namespace OstrelNative
