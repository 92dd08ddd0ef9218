/*
 * Judges a numeric field's text with the same reader that yields its value, so the two cannot
 * disagree, and swaps in the kept text when editing ends on something unacceptable.
 */
#include "widgets/TypedNumberValidator.h"

TypedNumberValidator::TypedNumberValidator(double bottom, double top, int decimals, QObject* parent,
                                           TypedOrder order)
    : QDoubleValidator(bottom, top, decimals, parent), mOrder(order)
{
    setNotation(QDoubleValidator::StandardNotation);
}

TypedNumberValidator::~TypedNumberValidator() = default;

void TypedNumberValidator::setKeptText(std::function<QString()> kept)
{
    mKept = std::move(kept);
}

TypedReading TypedNumberValidator::read(const QString& text) const
{
    return readTyped(text, mOrder);
}

QValidator::State TypedNumberValidator::validate(QString& input, int&) const
{
    const TypedReading reading = read(input);
    if (!reading.ok)
        return mayBecomeTyped(input) ? Intermediate : Invalid;
    // More decimals than the field keeps cannot become acceptable by typing on.
    if (reading.decimals > decimals())
        return Invalid;
    // With a range of 10 to 50, a typed 1 stays Intermediate because 12 may follow.
    if (reading.value < bottom() || reading.value > top())
        return Intermediate;
    return Acceptable;
}

void TypedNumberValidator::fixup(QString& input) const
{
    // validate takes its text by non-const reference, so it gets a copy and input changes only
    // here.
    QString copy = input;
    int position = 0;
    if (mKept && validate(copy, position) != Acceptable)
        input = mKept();
}
