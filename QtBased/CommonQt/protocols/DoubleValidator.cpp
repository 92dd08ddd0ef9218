#include "protocols/DoubleValidator.h"

#include <QLocale>

DoubleValidator::DoubleValidator(double bottom, double top, int decimals, QObject* parent)
    : TypedNumberValidator(bottom, top, decimals, parent)
{
}

DoubleValidator::~DoubleValidator() = default;

void DoubleValidator::fixup(QString& input) const
{
    TypedReading reading = read(input);
    if (!reading.ok) {
        // Text that is no number: the field's kept value, where it has one.
        TypedNumberValidator::fixup(input);
        // A kept value outside the range (a record made for another imager,
        // or an older one's 0 s) is brought in like a typed one; left as it
        // is, the field would not take it and would stay as the user left it.
        reading = read(input);
    }
    if (reading.ok && (reading.value < bottom() || reading.value > top())) {
        const double bound = reading.value > top() ? top() : bottom();
        QLocale plain = locale();
        plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator);
        input = plain.toString(bound, 'f', decimals());
    }
}
