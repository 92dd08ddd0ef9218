#include "tools/KeptNumberValidator.h"

#include <QLineEdit>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

namespace {

TypedReading readAs(KeptNumberValidator::Kind kind, const QString& text)
{
    TypedReading reading;
    if (kind == KeptNumberValidator::Whole)
        reading.value = typedInteger(text, &reading.ok);
    else
        reading.value = typedNumber(text, &reading.ok);
    return reading;
}

// The widest range a kind of number holds.
double lowestOf(KeptNumberValidator::Kind kind)
{
    switch (kind) {
    case KeptNumberValidator::Whole:
        return double(INT_MIN);
    case KeptNumberValidator::Single:
        return -double(FLT_MAX);
    default:
        return -HUGE_VAL;
    }
}

double highestOf(KeptNumberValidator::Kind kind)
{
    switch (kind) {
    case KeptNumberValidator::Whole:
        return double(INT_MAX);
    case KeptNumberValidator::Single:
        return double(FLT_MAX);
    default:
        return HUGE_VAL;
    }
}

} // namespace

KeptNumberValidator::KeptNumberValidator(QLineEdit* field, Kind kind, double bottom, double top)
    : TypedNumberValidator(std::max(bottom, lowestOf(kind)), std::min(top, highestOf(kind)), kind == Whole ? 0 : 1000,
                           field, kind == Whole ? TypedOrder::UsersFirst : TypedOrder::FilesFirst),
      mField(field), mKind(kind), mKept(field->text())
{
    setKeptText([this] { return mKept; });
    field->setValidator(this);
    // Only a text the field has taken becomes the kept one: a text typed half
    // way ("2" of "2,5") is never kept, a text the program sets always is.
    connect(field, &QLineEdit::editingFinished, this, &KeptNumberValidator::keepReadable);
    connect(field, &QLineEdit::textChanged, this, [this] {
        if (!mField->isModified())
            keepReadable();
    });
}

KeptNumberValidator::~KeptNumberValidator() = default;

QValidator::State KeptNumberValidator::validate(QString& input, int& pos) const
{
    if (mKind != Whole)
        return TypedNumberValidator::validate(input, pos);
    // A whole number grouped as the user groups passes through texts that
    // read as decimals in the files' notation ("1.2" of a German "1.200").
    const TypedReading reading = readAs(mKind, input);
    if (reading.ok)
        return reading.value >= bottom() && reading.value <= top() ? Acceptable : Intermediate;
    return mayBecomeTyped(input) ? Intermediate : Invalid;
}

TypedReading KeptNumberValidator::readField() const
{
    TypedReading reading = readAs(mKind, mField->text());
    reading.ok = reading.ok && reading.value >= bottom() && reading.value <= top();
    return reading;
}

double KeptNumberValidator::number()
{
    TypedReading reading = readField();
    if (!reading.ok) {
        mField->setText(mKept);
        reading = readField();
    }
    return reading.value;
}

void KeptNumberValidator::keepReadable()
{
    if (readField().ok)
        mKept = mField->text();
}

double KeptNumberValidator::numberOf(QLineEdit* field)
{
    if (auto* kept = qobject_cast<KeptNumberValidator*>(const_cast<QValidator*>(field->validator())))
        return kept->number();
    return readAs(Decimal, field->text()).value;
}
