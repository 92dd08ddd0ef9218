#include "saving/SaveTexts.h"

#include <QCoreApplication>

#include <cstring>

QString linkRefusal(const QString& link)
{
    return QCoreApplication::translate("SaveTexts",
                                       "%1 is a link that another user put in a shared folder, so it was not followed.")
        .arg(link);
}

QString outOfReachLinkRefusal(const QString& link)
{
    return QCoreApplication::translate("SaveTexts",
                                       "%1 is another user's link to a place where that user may not save, so it "
                                       "was not followed.")
        .arg(link);
}

QString loopRefusal(const QString& name)
{
    return QCoreApplication::translate("SaveTexts",
                                       "%1 leads round a loop of links, or through more links than the system "
                                       "follows, so it was not saved.")
        .arg(name);
}

QString anotherUsersEntryRefusal(const QString& name)
{
    return QCoreApplication::translate("SaveTexts",
                                       "%1 belongs to another user of a shared folder, so it could not be replaced.")
        .arg(name);
}

QString notWrittenWhole()
{
    return QCoreApplication::translate("SaveTexts", "The file could not be written whole.");
}

QString causeOf(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString withCause(const QString& message, const QString& cause)
{
    return cause.isEmpty() ? message : message + QLatin1Char('\n') + cause;
}
