// The hood imagers' application lists: the built-in group names, the filters
// a slider may hold, and the user's own applications, kept per imager type in
// "KQcustomapps.xml" or "KQTcustomapps.xml" of the hood folder and read
// afresh for every operation.
#include "imagers/TolvarImager.h"

#include "calibration/CalibrationFolders.h"
#include "protocols/Application.h"
#include "protocols/ApplicationGroup.h"
#include "protocols/HeldGroupChanges.h"
#include "saving/SaveTexts.h"
#include "settings/DataFolders.h"
#include "settings/ProductName.h"
#include "settings/XmlFileRead.h"
#include "settings/XmlHelpers.h"
#include "widgets/Dialogs.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>

#include <algorithm>

namespace {

const char* const kGroupName = "Custom";

// The hood cameras bin 1x1, 2x2 or 3x3; the file may say anything.
constexpr qint64 kMinBinning = 1;
constexpr qint64 kMaxBinning = 3;

// Every element below the list with all five keys is an application,
// whatever its own tag; one that lacks a key is passed over.
void readApplicationList(const QDomElement& list, ApplicationGroup& group)
{
    // Only the direct children of the list are visited. A null list, as from a file without that
    // element, has no children and adds nothing.
    for (QDomNode node = list.firstChild(); !node.isNull(); node = node.nextSibling()) {
        if (!node.isElement())
            continue;
        const QDomElement element = node.toElement();
        QString name;
        int lightSource = 0;
        int filter = 0;
        int colormap = 0;
        qint64 binning = 0;
        if (!xmlReadString(element, "Name", &name) || !xmlReadInt(element, "Light_Source", &lightSource) ||
            !xmlReadInt(element, "Filter", &filter) || !xmlReadInt(element, "Colormap", &colormap) ||
            !xmlReadInt64(element, "Binning", &binning))
            continue;
        auto* application = new OmbrionApplication(name, lightSource, filter);
        application->setColormap(colormap);
        // The limits are applied in 64 bits, before the cast to int. Thus 0 becomes 1 and 7
        // becomes 3, and 4294967298 becomes 3 too, where a cast made first could have turned it
        // into a plausible 2.
        application->setBinning(static_cast<int>(std::clamp(binning, kMinBinning, kMaxBinning)));
        group.append(application);
    }
}

} // namespace

QStringList TolvarImager::applicationGroupNames()
{
    return {tr("Nucleic Acid Gels"), tr("Protein Gels"), tr("Blots")};
}

// An error gives an empty list, never a partial one: names gathered before an exception are
// dropped again.
QStringList TolvarImager::applicationNames(int group) const
{
    QStringList names;
    try {
        const std::unique_ptr<ApplicationGroup> applications = builtInApplications(group);
        for (int i = 0; applications && i < applications->count(); ++i)
            names << applications->at(i)->name();
    } catch (...) {
        names.clear();
    }
    return names;
}

QList<int> TolvarImager::installableFilters() { return {1, 4, 2, 3}; }

// Each of the two imager types has its own file, so their lists never mix. An empty path means
// that there is no hood folder: the reader then gives an empty group, and the writer reports a
// failure.
QString TolvarImager::customApplicationsPathFor(bool kq)
{
    const QString folder = hoodFolder();
    if (folder.isEmpty())
        return QString();
    return confinedFilePath(folder, kq ? QStringLiteral("KQcustomapps.xml") : QStringLiteral("KQTcustomapps.xml"));
}

// The caller owns the returned group. It is null when reading threw an exception, so the methods
// below test it before use.
ApplicationGroup* TolvarImager::readCustomApplications() const
{
    XmlFileRead read;
    std::unique_ptr<ApplicationGroup> group(customApplicationsOnFile(&read));
    // Changes held back while another program held the file are in effect.
    if (group && read.known())
        HeldGroupChanges::applyTo(customApplicationsPath(), *group);
    return group.release();
}

// A whole file gives its own list, a missing one the list taken over from "settings.xml", and any
// other outcome an empty group; null comes only from an exception. The read result describes the
// new file alone, even after a take-over, so callers can tell an empty list from an unreadable
// one. Reading can thus also write, once the take-over finds an older file.
ApplicationGroup* TolvarImager::customApplicationsOnFileFor(bool kq, XmlFileRead* read)
{
    *read = XmlFileRead();
    try {
        auto group = std::make_unique<ApplicationGroup>(QLatin1String(kGroupName));
        const QString path = customApplicationsPathFor(kq);
        if (path.isEmpty())
            return group.release();
        QDomDocument document;
        *read = readXmlFile(path, &document);
        if (read->outcome == XmlFileRead::Outcome::Whole) {
            readApplicationList(document.documentElement().firstChildElement(QStringLiteral("Custom_Applications")),
                                *group);
            return group.release();
        }
        // A file that is there but cannot be read whole is not replaced by
        // the older one's applications: the take-over is for a computer that
        // never had the new file.
        if (read->outcome != XmlFileRead::Outcome::Missing)
            return group.release();
        QDomDocument older;
        if (readXmlFile(confinedFilePath(hoodFolder(), QStringLiteral("settings.xml")), &older).outcome
            != XmlFileRead::Outcome::Whole)
            return group.release();
        // The older file holds the lists of both imager types, each below an element of its own,
        // so the type decides which one is taken.
        const QDomElement typeElement = older.documentElement().firstChildElement(
            kq ? QStringLiteral("Tolvar_KQ") : QStringLiteral("Brannoc_KQT"));
        readApplicationList(typeElement.firstChildElement(QStringLiteral("Custom_Applications")), *group);
        // The older file stays as it is; a failed write leaves the take-over
        // for the next read.
        writeCustomApplicationsFor(kq, *group);
        return group.release();
    } catch (...) {
        return nullptr;
    }
}

// Writes the group as the complete new content of the file, so the group must hold every
// application that is to be kept. The user is told of a failure here, and callers need only look
// at the result.
bool TolvarImager::writeCustomApplicationsFor(bool kq, const ApplicationGroup& group)
{
    const QString path = customApplicationsPathFor(kq);
    bool written = false;
    QString cause;
    try {
        // Without a path the result stays false and the user gets the same warning as after a
        // failed save.
        if (!path.isEmpty()) {
            QDomDocument document(QStringLiteral("XML"));
            QDomElement root = document.createElement(QStringLiteral("root"));
            document.appendChild(root);
            QDomElement list = document.createElement(QStringLiteral("Custom_Applications"));
            root.appendChild(list);
            for (int i = 0; i < group.count(); ++i) {
                const Application* application = group.at(i);
                // An application of another class has no light source, filter or binning here. The
                // defaults 0, 0 and 1 are written in their place, because readApplicationList
                // passes over an entry that lacks any of the five keys and the application would
                // be lost.
                const auto* hood = dynamic_cast<const OmbrionApplication*>(application);
                QDomElement element = document.createElement(QStringLiteral("Application"));
                list.appendChild(element);
                xmlWriteString(document, element, "Name", application->name());
                xmlWriteUInt(document, element, "Light_Source", hood ? quint32(hood->lightSource()) : 0u);
                xmlWriteUInt(document, element, "Filter", hood ? quint32(hood->filter()) : 0u);
                xmlWriteUInt(document, element, "Colormap", quint32(application->colormap()));
                xmlWriteUInt(document, element, "Binning", hood ? quint32(hood->binning()) : 1u);
            }
            written = saveDataXmlFile(document, path, &cause);
        }
    } catch (...) {
        written = false;
    }
    if (!written)
        tellUnsavedCustomApplications(path, cause);
    return written;
}

// Needs no imager and no parent window, so it can also be called for a change that is settled
// late. Without a path the message names "Ombrion" instead.
void TolvarImager::tellUnsavedCustomApplications(const QString& path, const QString& cause)
{
    Dialogs::warning(nullptr, productName(),
                     withCause(tr("The custom applications could not be saved to %1.")
                                   .arg(QDir::toNativeSeparators(path.isEmpty() ? QStringLiteral("Ombrion") : path)),
                               cause));
}

// All edits of the custom list come through here. The caller supplies only the step that alters
// the group; how to read, write and refuse goes along as callbacks, and HeldGroupChanges decides
// when to use them.
bool TolvarImager::changeCustomApplications(const std::function<bool(ApplicationGroup&)>& change)
{
    HeldGroupChanges::File file;
    file.path = customApplicationsPath();
    // The file's read and write need no imager: a held change is written
    // after an unplug too.
    const bool kq = mIsKQ;
    // The callbacks capture copies and not this, which is why the file functions take the imager
    // type as an argument. A use of a member in one of them would break a change that is written
    // after the imager is gone.
    file.read = [kq](XmlFileRead* read) { return customApplicationsOnFileFor(kq, read); };
    file.write = [kq](const ApplicationGroup& group) { return writeCustomApplicationsFor(kq, group); };
    file.refuse = [path = file.path](const QString& cause) { tellUnsavedCustomApplications(path, cause); };
    return HeldGroupChanges::change(file, change);
}

// The empty name says that no existing entry is to be replaced; replaceCustomApplicationNamed
// differs only in giving one.
bool TolvarImager::addCustomApplication(Application* application, bool* nameTaken)
{
    return putApplication([this](const auto& step) { return changeCustomApplications(step); }, application, QString(),
                          nameTaken);
}

bool TolvarImager::replaceCustomApplicationNamed(const QString& name, Application* application, bool* nameTaken)
{
    return putApplication([this](const auto& step) { return changeCustomApplications(step); }, application, name,
                          nameTaken);
}

// The name is captured by copy, so the step does not depend on the caller's string should it run
// after this call has returned.
bool TolvarImager::deleteCustomApplicationNamed(const QString& name)
{
    return changeCustomApplications([name](ApplicationGroup& group) {
        return removeNamed(group, name);
    });
}

QStringList TolvarImager::customApplicationNames() const
{
    QStringList names;
    std::unique_ptr<ApplicationGroup> group(readCustomApplications());
    for (int i = 0; group && i < group->count(); ++i)
        names << group->at(i)->name();
    return names;
}

// The group and its applications go away at the end of this method, so the caller gets a copy of
// its own to delete. An index outside the list gives null.
Application* TolvarImager::customApplication(int index) const
{
    std::unique_ptr<ApplicationGroup> group(readCustomApplications());
    if (!group || index < 0 || index >= group->count())
        return nullptr;
    return group->at(index)->clone();
}

// Group -1 stands for the custom list; other numbers go to the built-in groups. The result is
// again a copy owned by the caller, and null for an unknown group, a wrong index or an error.
Application* TolvarImager::application(int group, int index) const
{
    if (group == -1)
        return customApplication(index);
    try {
        const std::unique_ptr<ApplicationGroup> applications = builtInApplications(group);
        if (!applications || index < 0 || index >= applications->count())
            return nullptr;
        return applications->at(index)->clone();
    } catch (...) {
        return nullptr;
    }
}

// The index counts in the list as it is when the step runs. The file is read afresh, so after a
// change by another program the same index can mean another application; the methods that take a
// name do not depend on the position.
bool TolvarImager::replaceCustomApplication(int index, Application* application)
{
    return replaceApplicationAt([this](const auto& step) { return changeCustomApplications(step); }, index,
                                application);
}

bool TolvarImager::deleteCustomApplication(int index)
{
    return removeApplicationAt([this](const auto& step) { return changeCustomApplications(step); }, index);
}

// Names that differ only in case count as the same: with "Blots" in the list, "blots" is taken.
bool TolvarImager::isCustomApplicationNameFree(const QString& name) const
{
    std::unique_ptr<ApplicationGroup> group(readCustomApplications());
    for (int i = 0; group && i < group->count(); ++i) {
        if (group->at(i)->name().compare(name, Qt::CaseInsensitive) == 0)
            return false;
    }
    return true;
}
