/*
 * Commits the settings and turns the write failures that come back into one warning for the user.
 */
#include "widgets/UnsavedSettings.h"

#include "saving/SaveTexts.h"
#include "settings/ProductName.h"
#include "widgets/Dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

QString unsavedChangeMessage(const QString& what, const std::vector<Settings::WriteFailure>& failures)
{
    if (failures.empty())
        return QString();
    QStringList files;
    QStringList causes;
    // Two files refused for the same reason give two quoted paths but one line of cause; an empty
    // cause adds no line.
    for (const Settings::WriteFailure& failure : failures) {
        files.append(QStringLiteral("'%1'").arg(QDir::toNativeSeparators(failure.file)));
        if (!failure.cause.isEmpty() && !causes.contains(failure.cause))
            causes.append(failure.cause);
    }
    // Both strings go into one arg call, so a %2 inside what is not taken for a placeholder.
    return withCause(QCoreApplication::translate("UnsavedSettings",
                                                 "%1 could not be saved to %2; the change holds only until the "
                                                 "program ends.")
                         .arg(what, files.join(QStringLiteral(", "))),
                     causes.join(QLatin1Char('\n')));
}

bool commitUserChange(Settings& settings, QWidget* parent, const QString& what)
{
    const std::vector<Settings::WriteFailure> failures = settings.commit();
    if (failures.empty())
        return true;
    // A false result means the user has already been told.
    Dialogs::warning(parent, productName(), unsavedChangeMessage(what, failures));
    return false;
}
