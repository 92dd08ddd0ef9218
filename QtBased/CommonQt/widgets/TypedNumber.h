// A number typed into a field that shows its value in the files' notation
// ("0.5"): that notation first, without group separators, so an untouched
// "1.234" stays what it was; else the user's own locale, so "2,5" typed on a
// comma desktop is two and a half, never 0 or 2.
#pragma once

#include <QString>

// 0 with ok false when the text is a number in neither notation.
double typedNumber(const QString& text, bool* ok = nullptr);

// A number typed into a field that shows its value in the user's locale: that
// locale first, else the files' notation, so "1.5" typed on a comma desktop is
// one and a half. 0 with ok false when the text is a number in neither.
double typedLocaleNumber(const QString& text, bool* ok = nullptr);
