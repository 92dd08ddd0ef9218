#include "widgets/IntValidator.h"

#include "widgets/TypedNumber.h"

#include <QLineEdit>
#include <QLocale>

namespace {

// Read wider than int, so a long run of digits still counts as above the top.
bool wholeNumber(const QString& text, double* value)
{
    const TypedReading reading = readTyped(text, TypedOrder::UsersFirst);
    *value = reading.value;
    return reading.ok && reading.whole;
}

int digitCount(const QString& text)
{
    int digits = 0;
    for (const QChar c : text)
        digits += c.isDigit() ? 1 : 0;
    return digits;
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
        // The toolkit's own rule: a number above the top may be typed as long
        // as it has no more digits than the top (the correction then puts the
        // top in its place when editing ends); a longer one is refused.
        if (value >= 0.0)
            return value > top() && -value < bottom()
                           && digitCount(input) > digitCount(QString::number(qAbs(top())))
                       ? Invalid
                       : Intermediate;
        return value < bottom() ? Intermediate : Invalid;
    }
    // Only what a whole number of the user's notation is made of may become
    // one; the keyboard's hyphen stands for a minus sign the desktop may show
    // otherwise.
    const QLocale user;
    for (const QChar c : input) {
        const bool minus = c == user.negativeSign() || c == QLatin1Char('-');
        const bool part = c.isSpace() || c.isDigit() || c == user.groupSeparator() || minus || c == user.positiveSign();
        if (!part || (bottom() >= 0 && minus))
            return Invalid;
    }
    return Intermediate;
}

void IntValidator::keepUneditedText(const QLineEdit* field)
{
    mField = field;
}

void IntValidator::fixup(QString& input) const
{
    if (mField && !mField->isModified())
        return;
    double value = 0.0;
    if (!wholeNumber(input, &value))
        value = 0.0;
    input = QString::number(value > top() ? top() : bottom());
}
