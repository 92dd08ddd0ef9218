// The compact tray imager's tray settings record (per tray: available, seen,
// has a default protocol, and the default protocol itself), one for the
// simulated imager and one for a real one. The record kept in files arrives
// with the tray wizards and overrides these operations; until then the record
// lives in memory, and the simulated instrument counts as set up with every
// tray, so that a user without an instrument can make and run protocols.
#pragma once

#include "protocols/ProtocolSettings.h"

#include <array>

class PendrelTraySettingsIF
{
public:
    static constexpr int kTrayCount = 4;

    explicit PendrelTraySettingsIF(bool simulated);
    PendrelTraySettingsIF(const PendrelTraySettingsIF&) = delete;
    PendrelTraySettingsIF& operator=(const PendrelTraySettingsIF&) = delete;
    virtual ~PendrelTraySettingsIF();

    bool isSimulated() const { return mSimulated; }

    // Trays outside 0 to 3 have no bits: false, and setters do nothing.
    virtual bool isTrayAvailable(int tray) const;
    virtual bool isTraySeen(int tray) const;
    virtual bool hasDefaultProtocol(int tray) const;
    virtual bool anyTrayAvailable() const;
    virtual void setTrayAvailable(int tray);
    virtual void clearTrayAvailable(int tray);
    virtual void setTraySeen(int tray);
    // Clears the three bits of every tray.
    virtual void clearAllTrays();

    // The tray's default protocol; a protocol of imager type 0 when it has none.
    virtual ProtocolSettings readDefaultProtocol(int tray) const;
    // Stores the protocol only when it is for imager type 4 and its
    // application is a tray application of this tray; false otherwise.
    virtual bool writeDefaultProtocol(int tray, const ProtocolSettings& protocol);

protected:
    static bool valid(int tray) { return tray >= 0 && tray < kTrayCount; }
    // For a record that takes a tray's bits from elsewhere (its files).
    void setTrayBits(int tray, bool available, bool seen)
    {
        if (valid(tray)) {
            mTrays[tray].available = available;
            mTrays[tray].seen = seen;
        }
    }
    // For a record that finds its default protocols elsewhere (in files).
    void setDefaultProtocolFound(int tray, bool found)
    {
        if (valid(tray))
            mTrays[tray].hasDefault = found;
    }

private:
    struct TrayBits
    {
        bool available = false;
        bool seen = false;
        bool hasDefault = false;
    };
    bool mSimulated;
    std::array<TrayBits, kTrayCount> mTrays{};
    std::array<ProtocolSettings, kTrayCount> mDefaults;
};
