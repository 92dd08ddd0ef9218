// The pictures of the hood calibration pages and setup dialogs live in a
// resource tree that a static library cannot register by itself; every
// window that shows them registers it first (once per process).
#pragma once

// Registers ":/instQt/".
void initInstrumentResources();
