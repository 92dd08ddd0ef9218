// Where the imager manager gets its imagers: each imager kind adds itself to
// the production factory, and tests give the manager a factory of scripted
// fakes instead.
#pragma once

class Imager;
class PendrelTraySettingsIF;

class ImagerFactory
{
public:
    virtual ~ImagerFactory();

    // The simulated imager of the type (1 to 4), owned by the caller; null
    // when the program has no imager of that kind. The compact tray imager
    // keeps its tray settings (not owned, outliving the imager).
    virtual Imager* createSimulatedImager(int type, PendrelTraySettingsIF* traySettings) = 0;
    // The imager of the first connected controller of the type's kind (the
    // hood controller for types 2 and 3), owned by the caller and not yet
    // initialised; the compact tray imager keeps its tray settings. Throws
    // when no such controller answers; null when the program cannot drive
    // the kind.
    virtual Imager* createImager(int type, PendrelTraySettingsIF* traySettings);
};
