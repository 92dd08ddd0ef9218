#include "widgets/TypedNumber.h"

#include <QLocale>

double typedNumber(const QString& text, bool* ok)
{
    bool read = false;
    double value = text.trimmed().toDouble(&read);
    if (!read)
        value = QLocale().toDouble(text.trimmed(), &read);
    if (ok)
        *ok = read;
    return read ? value : 0.0;
}
