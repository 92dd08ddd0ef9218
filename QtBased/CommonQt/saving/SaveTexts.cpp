#include "saving/SaveTexts.h"

#include <QCoreApplication>

#include <cerrno>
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

QString changedWhileSaved(const QString& name)
{
    return QCoreApplication::translate("SaveTexts",
                                       "%1 was changed on disk while this version was being saved, perhaps by "
                                       "another user, so it was not replaced.")
        .arg(name);
}

QString accessChangeRefusal(const QString& name, const QStringList& whom, bool listsKept)
{
    QString people = whom.value(0);
    for (int i = 1; i < whom.size(); ++i)
        people += (i + 1 == whom.size() ? QCoreApplication::translate("SaveTexts", " and ") : QStringLiteral(", "))
            + whom.at(i);
    const QString why = listsKept
        ? QCoreApplication::translate("SaveTexts", "Saving %1 would change what %2 may do with it, and no "
                                                   "access-control list can keep it as it is.")
        : QCoreApplication::translate("SaveTexts", "Saving %1 would change what %2 may do with it, and this file "
                                                   "system keeps no access-control lists to keep it as it is.");
    return why.arg(name, people) + QLatin1Char(' ')
        + QCoreApplication::translate("SaveTexts",
                                      "The file was left as it was; it can be saved under another name.");
}

QString notWrittenWhole()
{
    return QCoreApplication::translate("SaveTexts", "The file could not be written whole.");
}

QString mediumGone()
{
    return QCoreApplication::translate("SaveTexts", "The disk, card or network share that holds the file is no "
                                                    "longer there.");
}

QString mediumThatHeldGone(const QString& file)
{
    return QCoreApplication::translate("SaveTexts", "The disk, card or network share that held '%1' is no longer "
                                                    "there.")
        .arg(file);
}

QString placedButNotSettled(const QString& cause)
{
    return withCause(QCoreApplication::translate("SaveTexts",
                                                 "The new file took the old one's place, but the system could not "
                                                 "confirm that it is kept on the medium; it may be lost if the medium "
                                                 "is removed or the computer stops. Save it again, or elsewhere."),
                     cause);
}

QString causeOf(int error)
{
    const QString words = QString::fromLocal8Bit(std::strerror(error));
    if (error == ENOTCONN || error == ENODEV)
        return withCause(mediumGone(), words);
    return words;
}

QString withCause(const QString& message, const QString& cause)
{
    return cause.isEmpty() ? message : message + QLatin1Char('\n') + cause;
}
