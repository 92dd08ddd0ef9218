/*
 * Keeps the tray bits and default protocols in memory, indexed by tray number. Reads and writes
 * check the number first, so a tray outside 0 to 3 reads as unset and is never used as an index.
 */
#include "imagers/PendrelTraySettingsIF.h"

#include "protocols/Application.h"

PendrelTraySettingsIF::PendrelTraySettingsIF(bool simulated) : mSimulated(simulated)
{
    // Only availability depends on the kind of imager; seen and default protocol start as false
    // for both.
    for (TrayBits& bits : mTrays)
        bits.available = simulated;
}

PendrelTraySettingsIF::~PendrelTraySettingsIF() = default;

bool PendrelTraySettingsIF::isTrayAvailable(int tray) const { return valid(tray) && mTrays[tray].available; }
bool PendrelTraySettingsIF::isTraySeen(int tray) const { return valid(tray) && mTrays[tray].seen; }
bool PendrelTraySettingsIF::hasDefaultProtocol(int tray) const { return valid(tray) && mTrays[tray].hasDefault; }

bool PendrelTraySettingsIF::anyTrayAvailable() const
{
    for (const TrayBits& bits : mTrays) {
        if (bits.available)
            return true;
    }
    return false;
}

void PendrelTraySettingsIF::setTrayAvailable(int tray)
{
    if (valid(tray))
        mTrays[tray].available = true;
}

void PendrelTraySettingsIF::clearTrayAvailable(int tray)
{
    if (valid(tray))
        mTrays[tray].available = false;
}

void PendrelTraySettingsIF::setTraySeen(int tray)
{
    if (valid(tray))
        mTrays[tray].seen = true;
}

// Applies to a simulated record too, which then has no tray available. The stored protocols stay
// in memory but cannot be read, since their bit is gone.
void PendrelTraySettingsIF::clearAllTrays()
{
    for (TrayBits& bits : mTrays)
        bits = TrayBits();
}

ProtocolSettings PendrelTraySettingsIF::readDefaultProtocol(int tray) const
{
    if (!hasDefaultProtocol(tray))
        return ProtocolSettings(0);
    return mDefaults[tray];
}

bool PendrelTraySettingsIF::writeDefaultProtocol(int tray, const ProtocolSettings& protocol)
{
    // The cast gives null for a missing application or one of another kind, and both are refused.
    // A protocol whose application is for tray 1 is refused for tray 2.
    const auto* application = dynamic_cast<const PendrelApplication*>(protocol.application());
    if (!valid(tray) || protocol.imagerType() != 4 || !application || application->trayType() != tray)
        return false;
    mDefaults[tray] = protocol;
    mTrays[tray].hasDefault = true;
    return true;
}
