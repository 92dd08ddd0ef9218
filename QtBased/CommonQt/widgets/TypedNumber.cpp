#include "widgets/TypedNumber.h"

#include <QLocale>

namespace {

// The toolkit takes a group separator after a whole part of zero ("0.005" on a
// German desktop, "0,005" on an English one) and reads five; no one groups a
// zero into thousands, so such a text is no number of the user's locale.
bool userNumber(const QString& text, double* value)
{
    const QLocale locale;
    const int group = text.indexOf(locale.groupSeparator());
    if (group >= 0) {
        int digits = 0;
        if (digits < group && (text.at(digits) == locale.negativeSign() || text.at(digits) == locale.positiveSign()))
            ++digits;
        while (digits < group && text.at(digits) == locale.zeroDigit())
            ++digits;
        if (digits == group)
            return false;
    }
    bool read = false;
    *value = locale.toDouble(text, &read);
    return read;
}

bool filesNumber(const QString& text, double* value)
{
    bool read = false;
    *value = text.toDouble(&read);
    return read;
}

double result(bool read, double value, bool* ok)
{
    if (ok)
        *ok = read;
    return read ? value : 0.0;
}

} // namespace

double typedNumber(const QString& text, bool* ok)
{
    const QString trimmed = text.trimmed();
    double value = 0.0;
    const bool read = filesNumber(trimmed, &value) || userNumber(trimmed, &value);
    return result(read, value, ok);
}

double typedLocaleNumber(const QString& text, bool* ok)
{
    const QString trimmed = text.trimmed();
    double value = 0.0;
    const bool read = userNumber(trimmed, &value) || filesNumber(trimmed, &value);
    return result(read, value, ok);
}
