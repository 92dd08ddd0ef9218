/*
 * Maps a quality number to its fixed label: 2 gives "Good", while 3 gives an empty string.
 */
#include "harness/QualityTag.h"

QString QualityTag::name() const
{
    switch (mQuality) {
    case -1:
        return QStringLiteral("Unknown");
    case 0:
        return QStringLiteral("Poor");
    case 1:
        return QStringLiteral("Ok");
    case 2:
        return QStringLiteral("Good");
    default:
        return QString();
    }
}
