// The input rule of a band quantity: a plain decimal number (no sign, no
// exponent, the user's decimal point or the files' one, read as the
// typed-number reader reads them) between a bottom and a top. Text that
// cannot become such a number is refused as it is typed; a number outside the
// range is held as unfinished and left as it is, for the dialog to refuse in
// words: nothing is changed unseen.
#pragma once

#include <QLocale>
#include <QRegularExpressionValidator>

class QuantityValidator : public QRegularExpressionValidator
{
    Q_OBJECT

public:
    QuantityValidator(double bottom, double top, QObject* parent = nullptr);
    ~QuantityValidator() override;

    double bottom() const { return mBottom; }
    double top() const { return mTop; }

    State validate(QString& input, int& pos) const override;

    // The number the text holds, the user's notation first; false when none.
    bool toNumber(const QString& text, double& value) const;
    // The number as the field shows it: fixed notation, at least the given
    // decimals and every further one the number has, so the text reads back
    // as the same number; no group separators.
    QString toText(double value, int decimals) const;

private:
    double mBottom;
    double mTop;
    QLocale mLocale;
};
