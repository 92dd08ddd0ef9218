// The acquisition both single-image imaging states run: the protocol's
// exposure mode decides between an automatic and a manual exposure; signal
// accumulation is not offered by these imagers and fails at once.
#pragma once

class Imager;
class ImagerRunState;

const int kSignalAccumulationMode = 2;

// True when the acquisition failed, with the text in the imager's last error.
bool runImagerAcquisition(Imager& imager, ImagerRunState& state);
