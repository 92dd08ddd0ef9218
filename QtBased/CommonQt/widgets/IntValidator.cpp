#include "widgets/IntValidator.h"

#include "widgets/TypedNumber.h"

#include <QLocale>

namespace {

// Read wider than int, so a long run of digits still counts as above the top.
bool wholeNumber(const QString& text, double* value)
{
    const TypedReading reading = readTyped(text, TypedOrder::UsersFirst);
    *value = reading.value;
    return reading.ok && reading.whole;
}

} // namespace

IntValidator::IntValidator(int bottom, int top, QObject* parent) : QIntValidator(bottom, top, parent) {}

IntValidator::~IntValidator() = default;

QValidator::State IntValidator::validate(QString& input, int&) const
{
    double value = 0.0;
    if (wholeNumber(input, &value)) {
        if (value >= bottom() && value <= top())
            return Acceptable;
        // No digit typed on brings a number above the top back into the range.
        return value > top() && -value < bottom() ? Invalid : Intermediate;
    }
    // Only what a whole number of the user's notation is made of may become one.
    const QLocale user;
    for (const QChar c : input) {
        const bool part = c.isSpace() || c.isDigit() || c == user.groupSeparator() || c == user.negativeSign()
                          || c == user.positiveSign();
        if (!part || (bottom() >= 0 && c == user.negativeSign()))
            return Invalid;
    }
    return Intermediate;
}

void IntValidator::fixup(QString& input) const
{
    double value = 0.0;
    if (!wholeNumber(input, &value))
        value = 0.0;
    input = QString::number(value > top() ? top() : bottom());
}
