// The quantity settings combos the volume and absolute quantity tool boxes
// share. Each is refilled with its signals blocked, so showing a document's
// settings never reads as the user choosing one.
#pragma once

class QComboBox;

// The three quantity regression methods (without the through-origin suffix),
// the entry of the index current; an index outside them leaves the first.
void fillQuantityRegressionCombo(QComboBox* combo, int currentIndex);
// The eleven quantity units, the entry of the index current; an index outside
// them leaves the first.
void fillQuantityUnitsCombo(QComboBox* combo, int currentIndex);
