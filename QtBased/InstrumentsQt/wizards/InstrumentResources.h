#pragma once

// Registers the pictures of the instrument wizards and set-up dialogs.
void initInstrumentResources();
