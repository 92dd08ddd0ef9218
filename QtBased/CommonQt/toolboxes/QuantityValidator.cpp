#include "toolboxes/QuantityValidator.h"

#include "widgets/TypedNumber.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// Digits before the point: as many as the top has, so a longer number cannot be typed.
int integerDigits(double top)
{
    int digits = 1;
    for (double t = std::floor(std::fabs(top)); t >= 10.0; t /= 10.0)
        ++digits;
    return digits;
}

} // namespace

QuantityValidator::QuantityValidator(double bottom, double top, QObject* parent)
    : QRegularExpressionValidator(parent), mBottom(bottom), mTop(top)
{
    mLocale.setNumberOptions(QLocale::OmitGroupSeparator);
    // The user's decimal point, the files' one or a comma: the typed-number
    // reader takes the first two, and a comma it does not take is refused in
    // words at OK rather than dropped unseen as it is typed.
    const QString points = QRegularExpression::escape(QString(mLocale.decimalPoint()) + QStringLiteral(".,"));
    setRegularExpression(QRegularExpression(
        QStringLiteral("\\d{0,%1}([%2]\\d*)?").arg(integerDigits(top)).arg(points)));
}

QuantityValidator::~QuantityValidator() = default;

bool QuantityValidator::toNumber(const QString& text, double& value) const
{
    bool ok = false;
    value = typedLocaleNumber(text, &ok);
    return ok;
}

QString QuantityValidator::toText(double value, int decimals) const
{
    return shownNumber(value, decimals, mLocale);
}

QValidator::State QuantityValidator::validate(QString& input, int& pos) const
{
    const State shape = QRegularExpressionValidator::validate(input, pos);
    if (shape != Acceptable)
        return shape;
    double value = 0.0;
    if (!toNumber(input, value))
        return Intermediate; // empty, or only the point so far
    // "1.234" on a German desktop is grouped as the user groups: its digits
    // count as the whole number's.
    if (value >= std::pow(10.0, integerDigits(mTop)))
        return Invalid;
    return value >= mBottom && value <= mTop ? Acceptable : Intermediate;
}
