// Numbers as users type them. A text is read strictly, in one notation at a
// time: an optional sign, digits and at most one decimal separator; the
// user's notation allows group separators only where it puts them itself
// (one to three digits, the first not zero, then groups of three), the files'
// notation none but an exponent. So "0,005" is no number on an English
// desktop, and "2.5" on a German one is two and a half in the files' notation.
// A field's validator lets through exactly what its reader takes (see
// TypedNumberValidator).
#pragma once

#include <QString>

class QLocale;

// The notation read first; the other is read when the first does not take
// the text.
enum class TypedOrder
{
    // Fields that show their value in the files' notation ("0.5"): an
    // untouched "1.234" stays what it was.
    FilesFirst,
    // Fields that show their value in the user's notation: "1.234" on a
    // German desktop is grouped as the user groups.
    UsersFirst
};

struct TypedReading
{
    bool ok = false;
    double value = 0.0;
    // Digits after the decimal separator, once an exponent has moved it.
    int decimals = 0;
    // Neither a decimal separator nor an exponent.
    bool whole = false;
};

// text (spaces around it ignored) in both notations in the given order.
TypedReading readTyped(const QString& text, TypedOrder order);

// text strictly in the user's notation alone, grouped as it groups.
TypedReading readInUsersNotation(const QString& text);

// Whether text holds only what a number of either notation is made of, so
// typing on may make it one.
bool mayBecomeTyped(const QString& text);

// A number typed into a field that shows its value in the files' notation.
// 0 with ok false when the text is a number in neither notation.
double typedNumber(const QString& text, bool* ok = nullptr);

// A number typed into a field that shows its value in the user's locale.
// 0 with ok false when the text is a number in neither.
double typedLocaleNumber(const QString& text, bool* ok = nullptr);

// A whole number typed in the user's notation (plain digits are both
// notations'); a decimal separator makes no whole number. 0 with ok false
// when the text is none or lies outside int.
int typedInteger(const QString& text, bool* ok = nullptr);

// value in fixed notation in the given locale, with at least leastDecimals
// decimals and as many more as the value has, so the text reads back as the
// same value: a number shown is the number kept. A float is told apart from
// its neighbouring floats only (0.1f shows as 0.1).
QString shownNumber(double value, int leastDecimals, const QLocale& locale);
QString shownNumber(float value, int leastDecimals, const QLocale& locale);
