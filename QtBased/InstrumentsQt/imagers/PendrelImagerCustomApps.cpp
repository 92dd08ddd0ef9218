// The user's own imaging applications of the compact tray imager, kept in
// customapps.xml in the data root's "PNV" folder, shared by every tray imager
// of the computer and by the simulated one. The file is read again for every
// operation; nothing is cached.
#include "imagers/PendrelImager.h"

#include "protocols/ApplicationGroup.h"
#include "protocols/HeldGroupChanges.h"
#include "saving/SaveTexts.h"
#include "settings/DataFolders.h"
#include "settings/ProductName.h"
#include "settings/XmlFileRead.h"
#include "widgets/Dialogs.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>

namespace {

// The whole list and a tray's share of it carry the same group name.
const char* const kGroupName = "Custom";

} // namespace

// Only builds the path and creates nothing; the methods that read or write the file make the
// folder first. Held changes are looked up under this same path, so reading and changing must both
// use it.
QString PendrelImager::customApplicationsPath()
{
    return QDir(QDir(commonAppDataDir()).filePath(QStringLiteral("PNV"))).filePath(QStringLiteral("customapps.xml"));
}

// Returns a new group that the caller owns. Null means the list could not be had, while an empty
// group means there is no matching application. With a tray given, positions count within that
// tray's share: if the file holds A for tray 0, B for tray 1 and C for tray 0, filter 0 gives A
// and C, and index 1 is C instead of B.
ApplicationGroup* PendrelImager::customApplications(int trayFilter) const
{
    try {
        XmlFileRead read;
        std::unique_ptr<ApplicationGroup> all(customApplicationsOnFile(&read));
        if (!all)
            return nullptr;
        // Changes held back while another program held the file are in effect.
        if (read.known())
            HeldGroupChanges::applyTo(customApplicationsPath(), *all);
        if (trayFilter == PendrelApplication::NoTray)
            return all.release();
        auto group = std::make_unique<ApplicationGroup>(QLatin1String(kGroupName));
        for (int i = 0; i < all->count(); ++i) {
            // An entry that is no tray application belongs to no tray and drops out of a filtered
            // list. Matches are cloned because the full group is destroyed on return.
            const auto* application = dynamic_cast<const PendrelApplication*>(all->at(i));
            if (application && application->trayType() == trayFilter)
                group->append(application->clone());
        }
        return group.release();
    } catch (...) {
        return nullptr;
    }
}

// Reads the file alone, without the changes held back. A file that is not read whole still gives
// an empty group, not null, so the caller must look at the outcome in read to tell an empty list
// from an unread one.
ApplicationGroup* PendrelImager::customApplicationsOnFile(XmlFileRead* read)
{
    try {
        createCommonAppDataSubdir(QStringLiteral("PNV"));
        auto group = std::make_unique<ApplicationGroup>(QLatin1String(kGroupName));
        QDomDocument document;
        *read = readXmlFile(customApplicationsPath(), &document);
        if (read->outcome != XmlFileRead::Outcome::Whole)
            return group.release();
        const QDomElement list = document.documentElement().firstChildElement(QStringLiteral("Custom_Applications"));
        // Text and comments between the elements are skipped. An application that readXml refuses
        // is dropped and the rest still load, so one bad entry does not cost the whole list.
        for (QDomNode node = list.firstChild(); !node.isNull(); node = node.nextSibling()) {
            if (!node.isElement())
                continue;
            auto application = std::make_unique<PendrelApplication>();
            if (application->readXml(node.toElement()))
                group->append(application.release());
        }
        return group.release();
    } catch (...) {
        return nullptr;
    }
}

// Replaces the whole file with the group, under the same element names the reader looks for. The
// group's order becomes the file's order, which the indexes used elsewhere depend on.
bool PendrelImager::writeCustomApplications(const ApplicationGroup& group)
{
    const QString path = customApplicationsPath();
    // Starts as false so that a folder that cannot be made ends in the same warning as a failed
    // save or an exception.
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

// A name's place in this list is the index customApplication() expects, provided both calls use
// the same tray filter. A list that cannot be read gives no names.
QStringList PendrelImager::customAppNames(int trayFilter) const
{
    QStringList names;
    std::unique_ptr<ApplicationGroup> group(customApplications(trayFilter));
    for (int i = 0; group && i < group->count(); ++i)
        names << group->at(i)->name();
    return names;
}

// Returns a clone the caller owns, or null for an index outside the list. The file is read anew,
// so an index from an earlier call may meet a list that has changed since.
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

// The common path of the additions, replacements and deletions below: they pass a step that edits
// the group, and HeldGroupChanges gets it with the means to read, write and refuse.
bool PendrelImager::changeCustomApps(const std::function<bool(ApplicationGroup&)>& change)
{
    const QString path = customApplicationsPath();
    HeldGroupChanges::File file;
    // An empty path stands for a folder that could not be made.
    file.path = createCommonAppDataSubdir(QStringLiteral("PNV")) ? path : QString();
    // The file's read and write need no imager: a held change is written
    // after an unplug too.
    file.read = [](XmlFileRead* read) { return customApplicationsOnFile(read); };
    file.write = [](const ApplicationGroup& group) { return writeCustomApplications(group); };
    // The path is captured by value because a held change can outlast this call and its local
    // variables.
    file.refuse = [path](const QString& cause) {
        Dialogs::warning(nullptr, productName(),
                         withCause(tr("The custom applications could not be saved to %1.")
                                       .arg(QDir::toNativeSeparators(path)),
                                   cause));
    };
    return HeldGroupChanges::change(file, change);
}

// The empty name means that no existing application is to be replaced, in contrast to
// replaceCustomAppNamed().
bool PendrelImager::addCustomApp(Application* application, bool* nameTaken)
{
    return putApplication([this](const auto& step) { return changeCustomApps(step); }, application, QString(), nameTaken);
}

bool PendrelImager::replaceCustomAppNamed(const QString& name, Application* application, bool* nameTaken)
{
    return putApplication([this](const auto& step) { return changeCustomApps(step); }, application, name, nameTaken);
}

// Goes by name, so the right application is removed even if another program has shifted the rows.
// The name is copied into the step, which may run later.
bool PendrelImager::deleteCustomAppNamed(const QString& name)
{
    return changeCustomApps([name](ApplicationGroup& group) {
        return removeNamed(group, name);
    });
}

// The step works on the whole list, so the index counts over the applications of every tray, not
// within a filtered list.
bool PendrelImager::deleteCustomApp(int index)
{
    return removeApplicationAt([this](const auto& step) { return changeCustomApps(step); }, index);
}

bool PendrelImager::replaceCustomApp(int index, Application* application)
{
    return replaceApplicationAt([this](const auto& step) { return changeCustomApps(step); }, index, application);
}

// Compares across all trays and without regard to case, so "Gel A" and "gel a" clash even on
// different trays. If the list cannot be read, the name counts as free.
bool PendrelImager::isCustomAppNameUnique(const QString& name) const
{
    std::unique_ptr<ApplicationGroup> group(customApplications(PendrelApplication::NoTray));
    for (int i = 0; group && i < group->count(); ++i) {
        if (group->at(i)->name().compare(name, Qt::CaseInsensitive) == 0)
            return false;
    }
    return true;
}
