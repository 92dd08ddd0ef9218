// The compact tray imager's tray settings record (per tray: available, seen,
// has a default protocol), one for the simulated imager and one for a real
// one. The record itself arrives with the tray wizards; the manager only makes,
// hands over and deletes it.
#pragma once

class PendrelTraySettingsIF
{
public:
    explicit PendrelTraySettingsIF(bool simulated) : mSimulated(simulated) {}
    PendrelTraySettingsIF(const PendrelTraySettingsIF&) = delete;
    PendrelTraySettingsIF& operator=(const PendrelTraySettingsIF&) = delete;
    virtual ~PendrelTraySettingsIF();

    bool isSimulated() const { return mSimulated; }

private:
    bool mSimulated;
};
