// A number validator that, when the user confirms a number outside its range,
// puts the nearer bound in its place instead of leaving the field unchanged:
// the top when the number lies above it, the bottom otherwise. Qt's own double
// validator only refuses such a number, and so is a kept value outside the
// range that replaces a text which is no number. It accepts what the
// typed-number reader takes (both notations), as the fields that use it read it.
#pragma once

#include "widgets/TypedNumberValidator.h"

class DoubleValidator : public TypedNumberValidator
{
    Q_OBJECT

public:
    DoubleValidator(double bottom, double top, int decimals, QObject* parent = nullptr);
    ~DoubleValidator() override;

    void fixup(QString& input) const override;
};
