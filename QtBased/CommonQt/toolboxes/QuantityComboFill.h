// The choosers of the document-wide quantity settings (regression method and
// units) that the volume and absolute quantity tool boxes share. Filling a
// chooser never emits its change signals, so showing a document's settings
// never records an undo step.
#pragma once

class QComboBox;

// "Linear", "Point to Point", "Cubic Spline"; the entry of the index becomes
// current (an index out of range leaves the first one current).
void fillQuantityRegressionCombo(QComboBox* combo, int currentIndex);
// The eleven unit names from "none" to "grams/decilitre", likewise.
void fillQuantityUnitsCombo(QComboBox* combo, int currentIndex);
