// The validator of a field whose text a typed-number reader takes (see
// TypedNumber.h): it lets through exactly what the reader takes, in both
// notations, within its range and decimals, and nothing else. Text that
// typing on may still make a number is Intermediate; a number outside the
// range is Intermediate too, so a confirmation reaches fixup. Given the text
// of the value a field keeps, fixup puts it back in place of any text it
// cannot accept, so a field that is left never shows what it did not take.
#pragma once

#include "widgets/TypedNumber.h"

#include <QDoubleValidator>

#include <functional>

class TypedNumberValidator : public QDoubleValidator
{
    Q_OBJECT

public:
    TypedNumberValidator(double bottom, double top, int decimals, QObject* parent = nullptr,
                         TypedOrder order = TypedOrder::UsersFirst);
    ~TypedNumberValidator() override;

    // The text of the value the field keeps; empty leaves unreadable text
    // for a dialog's own check to refuse in words.
    void setKeptText(std::function<QString()> kept);

    TypedReading read(const QString& text) const;

    State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

private:
    TypedOrder mOrder;
    std::function<QString()> mKept;
};
