// Number fields are as wide as the widest value they take, measured in the
// field's own font, so a larger desktop font never cuts a value ("1.500" seen
// as ".500"); a width a form fixes in pixels does not grow with the font.
// The width follows later font and style changes of the field.
#pragma once

#include <QStringList>

class QLineEdit;

// Fixes the field's width to the room its widest value needs, frame and text
// margins included; a later call replaces the values.
void fitFieldWidth(QLineEdit* field, const QStringList& widestValues);
// The width a field needs to show `text` whole without scrolling it.
int fieldWidthFor(const QLineEdit* field, const QString& text);
