#include "widgets/TypedNumber.h"

#include <QLocale>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

int digitOf(QChar c, QChar zero)
{
    const int digit = int(c.unicode()) - int(zero.unicode());
    return digit >= 0 && digit <= 9 ? digit : -1;
}

// The user's notation groups digits where the user's numbers are shown
// grouped (a desktop set to the C locale groups too; the files' never do).
bool groupsDigits(const QLocale& locale)
{
    return !(locale.numberOptions() & (QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator));
}

// The keyboard has a hyphen-minus, not the minus sign (U+2212) a desktop may
// show: either is the notation's minus.
bool isMinus(QChar c, const QLocale& notation)
{
    return c == notation.negativeSign() || c == QLatin1Char('-');
}

// A desktop that groups with a space (a no-break one, U+00A0 or U+202F) gets
// whichever space the keyboard gives: they all look alike.
bool isGroup(QChar c, QChar group)
{
    if (c == group)
        return true;
    const auto spaceLike = [](QChar s) {
        return s == QLatin1Char(' ') || s == QChar(0x00A0) || s == QChar(0x202F);
    };
    return spaceLike(group) && spaceLike(c);
}

// text strictly in notation alone; groups only when allowGroups.
TypedReading readInNotation(const QString& text, const QLocale& notation, bool allowGroups)
{
    const TypedReading none;
    const QString t = text.trimmed();
    const QChar decimal = notation.decimalPoint();
    const QChar group = notation.groupSeparator();
    const QChar zero = notation.zeroDigit();
    // The files' notation writes very large and very small numbers with an
    // exponent; the user's notation does where it is the files' own.
    const bool exponents = !allowGroups;
    const int n = int(t.size());
    int i = 0;
    QString number;
    if (i < n && (isMinus(t.at(i), notation) || t.at(i) == notation.positiveSign())) {
        if (isMinus(t.at(i), notation))
            number += QLatin1Char('-');
        ++i;
    }
    QString whole;
    bool grouped = false;
    int run = 0;
    for (; i < n; ++i) {
        const int digit = digitOf(t.at(i), zero);
        if (digit >= 0) {
            whole += QChar('0' + digit);
            ++run;
            continue;
        }
        if (!allowGroups || !isGroup(t.at(i), group) || group == decimal)
            break;
        // One to three digits, the first not zero, before the first group;
        // three in every group after it.
        if (grouped ? run != 3 : (run < 1 || run > 3 || whole.at(0) == QLatin1Char('0')))
            return none;
        grouped = true;
        run = 0;
    }
    if (grouped && run != 3)
        return none;
    QString fraction;
    bool point = false;
    if (i < n && t.at(i) == decimal) {
        point = true;
        for (++i; i < n; ++i) {
            const int digit = digitOf(t.at(i), zero);
            if (digit < 0)
                break;
            fraction += QChar('0' + digit);
        }
    }
    if (whole.isEmpty() && fraction.isEmpty())
        return none;
    QString exponent;
    // The power of ten, held within bounds no double reaches.
    int shift = 0;
    if (exponents && i < n && (t.at(i) == QLatin1Char('e') || t.at(i) == QLatin1Char('E'))) {
        exponent = QStringLiteral("e");
        ++i;
        bool negative = false;
        if (i < n && (isMinus(t.at(i), notation) || t.at(i) == notation.positiveSign())) {
            negative = isMinus(t.at(i), notation);
            if (negative)
                exponent += QLatin1Char('-');
            ++i;
        }
        const int first = i;
        for (; i < n && digitOf(t.at(i), zero) >= 0; ++i) {
            exponent += QChar('0' + digitOf(t.at(i), zero));
            shift = std::min(shift * 10 + digitOf(t.at(i), zero), 100000);
        }
        if (i == first)
            return none;
        if (negative)
            shift = -shift;
    }
    if (i != n)
        return none;
    number += whole.isEmpty() ? QStringLiteral("0") : whole;
    if (!fraction.isEmpty())
        number += QLatin1Char('.') + fraction;
    number += exponent;
    TypedReading reading;
    reading.value = QLocale::c().toDouble(number, &reading.ok);
    reading.ok = reading.ok && std::isfinite(reading.value);
    // An exponent moves the decimal separator: "15e-4" has four decimals,
    // as "0.0015" has, and a field that keeps three cannot take it.
    reading.decimals = std::max(0, int(fraction.size()) - shift);
    reading.whole = !point && exponent.isEmpty();
    return reading.ok ? reading : none;
}

} // namespace

TypedReading readInUsersNotation(const QString& text)
{
    const QLocale user;
    return readInNotation(text, user, groupsDigits(user));
}

TypedReading readTyped(const QString& text, TypedOrder order)
{
    const TypedReading users = readInUsersNotation(text);
    const TypedReading files = readInNotation(text, QLocale::c(), false);
    if (order == TypedOrder::UsersFirst)
        return users.ok ? users : files;
    return files.ok ? files : users;
}

bool mayBecomeTyped(const QString& text)
{
    const QLocale user;
    for (const QChar c : text) {
        const bool part = c.isSpace() || digitOf(c, QLatin1Char('0')) >= 0 || digitOf(c, user.zeroDigit()) >= 0
                          || c == user.decimalPoint() || c == user.groupSeparator() || c == user.negativeSign()
                          || c == user.positiveSign() || QStringLiteral(".,-+eE").contains(c);
        if (!part)
            return false;
    }
    return true;
}

double typedNumber(const QString& text, bool* ok)
{
    const TypedReading reading = readTyped(text, TypedOrder::FilesFirst);
    if (ok)
        *ok = reading.ok;
    return reading.value;
}

double typedLocaleNumber(const QString& text, bool* ok)
{
    const TypedReading reading = readTyped(text, TypedOrder::UsersFirst);
    if (ok)
        *ok = reading.ok;
    return reading.value;
}

int typedInteger(const QString& text, bool* ok)
{
    const TypedReading reading = readTyped(text, TypedOrder::UsersFirst);
    const bool taken = reading.ok && reading.whole && reading.value >= double(INT_MIN)
                       && reading.value <= double(INT_MAX);
    if (ok)
        *ok = taken;
    return taken ? int(reading.value) : 0;
}

namespace {

template <typename T>
QString shownWithItsDecimals(T value, int leastDecimals, const QLocale& locale)
{
    if (!std::isfinite(value))
        return locale.toString(double(value), 'f', leastDecimals);
    // More decimals than a double carries (17 significant digits below 1e-300)
    // never change what is read back.
    for (int decimals = std::max(0, leastDecimals); decimals <= 340; ++decimals) {
        const QString files = QLocale::c().toString(double(value), 'f', decimals);
        if (static_cast<T>(QLocale::c().toDouble(files)) == value)
            return locale.toString(double(value), 'f', decimals);
    }
    return locale.toString(double(value), 'f', QLocale::FloatingPointShortest);
}

} // namespace

QString shownNumber(double value, int leastDecimals, const QLocale& locale)
{
    return shownWithItsDecimals(value, leastDecimals, locale);
}

QString shownNumber(float value, int leastDecimals, const QLocale& locale)
{
    return shownWithItsDecimals(value, leastDecimals, locale);
}
