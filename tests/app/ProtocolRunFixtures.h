// What the protocol run tests share: developer mode with the Nimbra imager
// offered, a new protocol window from the File menu, the end of a run, and
// the lanes of the analysed scan that got bands.
#pragma once

#include "ShownMainWindow.h"

#include "FileIO.h"
#include "model/Lane.h"
#include "model/LaneFrame.h"
#include "protocols/StateMachine.h"
#include "protocols/ui/ProtocolWindow.h"
#include "settings/DeveloperMode.h"

#include <QAction>

// Developer mode with the Nimbra imager offered, for the life of the object.
struct NimbraOffered
{
    NimbraOffered() : saved(developerState())
    {
        DeveloperState state;
        state.mode = true;
        state.settings["ENABLE_VNM"] = "1";
        setDeveloperState(state);
    }
    ~NimbraOffered() { setDeveloperState(saved); }
    DeveloperState saved;
};

// The window the File menu's "New Protocol" opened, or null.
inline ProtocolWindow* newProtocol(ShownMainWindow& shown)
{
    shown.window.findChild<QAction*>(QStringLiteral("actionNewProtocol"))->trigger();
    const QList<ProtocolWindow*> windows = shown.window.fileIO()->protocolWindows();
    return windows.isEmpty() ? nullptr : windows.last();
}

inline bool runEnded(ProtocolWindow* window)
{
    StateMachine* machine = window->stateMachine();
    return machine && !window->isRunning()
        && (machine->threadState() == MachineIdle || machine->threadState() == MachineStopped);
}

inline int bandedLanes(const OstrelNative::LaneFrame& frame)
{
    int banded = 0;
    for (const auto& lane : frame.lanes())
        banded += lane->bands().empty() ? 0 : 1;
    return banded;
}
