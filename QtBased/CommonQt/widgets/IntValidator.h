// A whole-number validator that, when editing ends on a text it does not
// accept, puts a bound in its place: the top for a number above it, the bottom
// for anything else (a number below the range, an empty field, a text that is
// no number). Qt's own integer validator leaves such a text unchanged. It
// accepts exactly what typedInteger reads, group separators only where the
// user's notation puts them, so a field's reader and its validator agree.
#pragma once

#include <QIntValidator>

class IntValidator : public QIntValidator
{
public:
    IntValidator(int bottom, int top, QObject* parent = nullptr);
    ~IntValidator() override;

    State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
};
