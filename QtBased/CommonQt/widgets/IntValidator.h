// A whole-number validator that, when editing ends on a text it does not
// accept, puts a bound in its place: the top for a number above it, the bottom
// for anything else (a number below the range, an empty field, a text that is
// no number). Qt's own integer validator leaves such a text unchanged. It
// accepts exactly what typedInteger reads, group separators only where the
// user's notation puts them, so a field's reader and its validator agree; what
// it lets be typed on is what Qt's own lets, so a number above the top with no
// more digits than the top ("150" of 2 to 100) can be typed and becomes the top.
#pragma once

#include <QIntValidator>
#include <QPointer>

class QLineEdit;

class IntValidator : public QIntValidator
{
public:
    IntValidator(int bottom, int top, QObject* parent = nullptr);
    ~IntValidator() override;

    State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

    // A text the program put in the field (a value its record holds, outside
    // the range too) stays as it is while the user has not edited it, so
    // passing through the field never changes the value.
    void keepUneditedText(const QLineEdit* field);

private:
    QPointer<const QLineEdit> mField;
};
