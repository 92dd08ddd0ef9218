#include "widgets/IntValidator.h"

IntValidator::IntValidator(int bottom, int top, QObject* parent) : QIntValidator(bottom, top, parent) {}

IntValidator::~IntValidator() = default;

void IntValidator::fixup(QString& input) const
{
    bool ok = false;
    // Wider than int, so a long run of digits still counts as above the top;
    // a text that is no number counts as 0.
    qlonglong value = input.trimmed().toLongLong(&ok, 10);
    if (!ok)
        value = 0;
    input = QString::number(value > top() ? top() : bottom());
}
