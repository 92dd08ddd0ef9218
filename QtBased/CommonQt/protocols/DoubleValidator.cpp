#include "protocols/DoubleValidator.h"

#include <QLocale>

DoubleValidator::DoubleValidator(double bottom, double top, int decimals, QObject* parent)
    : TypedNumberValidator(bottom, top, decimals, parent)
{
}

DoubleValidator::~DoubleValidator() = default;

void DoubleValidator::fixup(QString& input) const
{
    const TypedReading reading = read(input);
    if (reading.ok && (reading.value < bottom() || reading.value > top())) {
        const double bound = reading.value > top() ? top() : bottom();
        QLocale plain = locale();
        plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator);
        input = plain.toString(bound, 'f', decimals());
        return;
    }
    // Text that is no number: the field's kept value, where it has one.
    TypedNumberValidator::fixup(input);
}
