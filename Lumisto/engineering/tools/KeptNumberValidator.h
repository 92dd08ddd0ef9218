// The validator of a tool's number field that keeps its value nowhere but in
// the field: the last text the field took is its kept value. It lets through
// exactly what the field's reader takes (see TypedNumber.h); a text the reader
// does not take is replaced by the kept one when the field is left or
// confirmed, and read in its place by the tool's action, so no text is ever
// taken as 0 unseen.
#pragma once

#include "widgets/TypedNumberValidator.h"

#include <cmath>

class QLineEdit;

class KeptNumberValidator : public TypedNumberValidator
{
    Q_OBJECT

public:
    enum Kind
    {
        // Read as typedNumber reads: the files' notation first, as the tools
        // write their defaults.
        Decimal,
        // Read as Decimal, for a value kept in single precision: a number
        // beyond the largest float is not taken, as it has no float to become.
        Single,
        // Read as typedInteger reads: a whole number in the user's notation.
        Whole
    };

    // Installs itself on field and keeps the field's present text, and every
    // number the program puts there. A number below bottom or above top is
    // not taken either (counts that cannot be negative, a setting kept in a
    // byte).
    explicit KeptNumberValidator(QLineEdit* field, Kind kind = Decimal, double bottom = -HUGE_VAL,
                                 double top = HUGE_VAL);
    ~KeptNumberValidator() override;

    State validate(QString& input, int& pos) const override;

    // The field's number; a text the reader does not take is first replaced
    // by the kept one, so the field shows what is used.
    double number();
    // The number of a field, through its kept validator where it has one.
    static double numberOf(QLineEdit* field);

private:
    TypedReading readField() const;
    void keepReadable();

    QLineEdit* mField;
    Kind mKind;
    QString mKept;
};
