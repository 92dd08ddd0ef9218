// The user's own imaging applications of the compact tray imager, kept in
// customapps.xml in the data root's "PNV" folder, shared by every tray imager
// of the computer and by the simulated one. The file is read again for every
// operation; nothing is cached.
#include "imagers/PendrelImager.h"

#include "protocols/ApplicationGroup.h"
#include "saving/FileLock.h"
#include "saving/SaveTexts.h"
#include "settings/DataFolders.h"
#include "settings/ProductName.h"
#include "settings/SettingsTurn.h"
#include "widgets/Dialogs.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>

namespace {

const char* const kGroupName = "Custom";

} // namespace

QString PendrelImager::customApplicationsPath()
{
    return QDir(QDir(commonAppDataDir()).filePath(QStringLiteral("PNV"))).filePath(QStringLiteral("customapps.xml"));
}

ApplicationGroup* PendrelImager::customApplications(int trayFilter, bool* busy) const
{
    if (busy)
        *busy = false;
    try {
        createCommonAppDataSubdir(QStringLiteral("PNV"));
        auto group = std::make_unique<ApplicationGroup>(QLatin1String(kGroupName));
        // A colleague's save may be writing the file in place: it is read
        // under its shared lock, one whole version, or not at all.
        const FileReadLock lock(customApplicationsPath());
        if (busy)
            *busy = lock.busy();
        QFile file;
        if (!lock.open(file))
            return group.release();
        QDomDocument document;
        if (!document.setContent(&file))
            return group.release();
        const QDomElement list = document.documentElement().firstChildElement(QStringLiteral("Custom_Applications"));
        for (QDomNode node = list.firstChild(); !node.isNull(); node = node.nextSibling()) {
            if (!node.isElement())
                continue;
            auto application = std::make_unique<PendrelApplication>();
            if (application->readXml(node.toElement())
                && (trayFilter == PendrelApplication::NoTray || application->trayType() == trayFilter))
                group->append(application.release());
        }
        return group.release();
    } catch (...) {
        return nullptr;
    }
}

bool PendrelImager::writeCustomApplications(const ApplicationGroup& group) const
{
    const QString path = customApplicationsPath();
    bool written = false;
    QString cause;
    try {
        if (createCommonAppDataSubdir(QStringLiteral("PNV"))) {
            QDomDocument document(QStringLiteral("XML"));
            QDomElement root = document.createElement(QStringLiteral("root"));
            document.appendChild(root);
            QDomElement list = document.createElement(QStringLiteral("Custom_Applications"));
            root.appendChild(list);
            for (int i = 0; i < group.count(); ++i) {
                QDomElement element = document.createElement(QStringLiteral("Application"));
                list.appendChild(element);
                group.at(i)->writeXml(document, element);
            }
            written = saveDataXmlFile(document, path, &cause);
        }
    } catch (...) {
        written = false;
    }
    if (!written)
        Dialogs::warning(nullptr, productName(),
                         withCause(tr("The custom applications could not be saved to %1.")
                                       .arg(QDir::toNativeSeparators(path)),
                                   cause));
    return written;
}

QStringList PendrelImager::customAppNames(int trayFilter) const
{
    QStringList names;
    std::unique_ptr<ApplicationGroup> group(customApplications(trayFilter));
    for (int i = 0; group && i < group->count(); ++i)
        names << group->at(i)->name();
    return names;
}

Application* PendrelImager::customApplication(int index, int trayFilter) const
{
    try {
        std::unique_ptr<ApplicationGroup> group(customApplications(trayFilter));
        if (!group || index < 0 || index >= group->count())
            return nullptr;
        return group->at(index)->clone();
    } catch (...) {
        return nullptr;
    }
}

bool PendrelImager::changeCustomApps(const std::function<bool(ApplicationGroup&)>& change)
{
    const QString path = customApplicationsPath();
    SettingsTurn turn;
    if (!createCommonAppDataSubdir(QStringLiteral("PNV"))
        || turn.takeFor(path, SettingsTurn::Scope::Shared) != SettingsTurn::Outcome::Taken) {
        Dialogs::warning(nullptr, productName(),
                         withCause(tr("The custom applications could not be saved to %1.")
                                       .arg(QDir::toNativeSeparators(path)),
                                   turn.cause()));
        return false;
    }
    // A list that could not be read is not known to be empty: nothing is
    // written over it.
    bool busy = false;
    std::unique_ptr<ApplicationGroup> group(customApplications(PendrelApplication::NoTray, &busy));
    if (busy) {
        Dialogs::warning(nullptr, productName(),
                         withCause(tr("The custom applications could not be saved to %1.")
                                       .arg(QDir::toNativeSeparators(path)),
                                   fileInUse(QDir::toNativeSeparators(path))));
        return false;
    }
    if (!group || !change(*group))
        return false;
    return writeCustomApplications(*group);
}

bool PendrelImager::addCustomApp(Application* application, bool* nameTaken)
{
    return putApplication([this](const auto& step) { return changeCustomApps(step); }, application, QString(), nameTaken);
}

bool PendrelImager::replaceCustomAppNamed(const QString& name, Application* application, bool* nameTaken)
{
    return putApplication([this](const auto& step) { return changeCustomApps(step); }, application, name, nameTaken);
}

bool PendrelImager::deleteCustomAppNamed(const QString& name)
{
    return changeCustomApps([&](ApplicationGroup& group) {
        return removeNamed(group, name);
    });
}

bool PendrelImager::deleteCustomApp(int index)
{
    return changeCustomApps([&](ApplicationGroup& group) {
        if (index < 0 || index >= group.count())
            return false;
        group.remove(index);
        return true;
    });
}

bool PendrelImager::replaceCustomApp(int index, Application* application)
{
    std::shared_ptr<Application> owned(application);
    return changeCustomApps([&](ApplicationGroup& group) {
        if (!owned || index < 0 || index >= group.count())
            return false;
        group.replace(index, owned->clone());
        return true;
    });
}

bool PendrelImager::isCustomAppNameUnique(const QString& name) const
{
    std::unique_ptr<ApplicationGroup> group(customApplications(PendrelApplication::NoTray));
    for (int i = 0; group && i < group->count(); ++i) {
        if (group->at(i)->name().compare(name, Qt::CaseInsensitive) == 0)
            return false;
    }
    return true;
}
