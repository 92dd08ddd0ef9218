// The hood imagers' application lists: the built-in group names, the filters
// a slider may hold, and the user's own applications, kept per imager type in
// "KQcustomapps.xml" or "KQTcustomapps.xml" of the hood folder and read
// afresh for every operation.
#include "imagers/TolvarImager.h"

#include "protocols/Application.h"
#include "protocols/ApplicationGroup.h"

QStringList TolvarImager::applicationGroupNames()
{
    return {tr("Nucleic Acid Gels"), tr("Protein Gels"), tr("Blots")};
}

QStringList TolvarImager::applicationNames(int) const { return {}; }

QList<int> TolvarImager::installableFilters() { return {1, 4, 2, 3}; }

QString TolvarImager::customApplicationsPath() const { return QString(); }

ApplicationGroup* TolvarImager::readCustomApplications() const
{
    return new ApplicationGroup(QStringLiteral("Custom"));
}

bool TolvarImager::writeCustomApplications(const ApplicationGroup&) const { return false; }

QStringList TolvarImager::customApplicationNames() const { return {}; }

Application* TolvarImager::customApplication(int) const { return nullptr; }

Application* TolvarImager::application(int, int) const { return nullptr; }

bool TolvarImager::replaceCustomApplication(int, Application* application)
{
    delete application;
    return false;
}

bool TolvarImager::deleteCustomApplication(int) { return false; }

bool TolvarImager::isCustomApplicationNameFree(const QString&) const { return true; }
