/*
 * Returns fixed names compiled in as literals, not read from settings.
 */
#include "settings/ProductName.h"

QString productName()
{
    return QStringLiteral("Lumisto");
}

QString makerName()
{
    return QStringLiteral("Varnel");
}
