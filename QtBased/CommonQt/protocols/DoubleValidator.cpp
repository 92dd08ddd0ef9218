#include "protocols/DoubleValidator.h"

DoubleValidator::DoubleValidator(double bottom, double top, int decimals, QObject* parent)
    : QDoubleValidator(bottom, top, decimals, parent)
{
    setNotation(QDoubleValidator::StandardNotation);
}

DoubleValidator::~DoubleValidator() = default;

void DoubleValidator::fixup(QString& input) const
{
    bool ok = false;
    const double value = locale().toDouble(input, &ok);
    // Only a number outside the range is corrected; a text that is no number
    // stays for the user to see and change.
    if (!ok || (value >= bottom() && value <= top()))
        return;
    const double bound = value > top() ? top() : bottom();
    QLocale plain = locale();
    plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator);
    input = plain.toString(bound, 'f', decimals());
}
