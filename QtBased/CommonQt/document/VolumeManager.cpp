/*
 * Keeps a document's volumes in a list ordered by id and brings their derived numbers up to date
 * after a change. Adding, deleting, updating and changing a setting lead to recalculate, which
 * sorts, lets VolumeCalculations write its results into the list and this manager, and then emits
 * volumeModified. The calculations call back into adjustedVolume, which applies the background
 * method held here. Documents and the clipboard share writeVolumeXml and readVolumeXml for single
 * volumes; ids are not written, so volumes come back with -1 and need new ones.
 */
#include "document/VolumeManager.h"

#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "document/VolumeCalculations.h"

#include "settings/XmlHelpers.h"
#include "system/Exception.h"

#include <QDebug>

#include <algorithm>

using OstrelNative::Volume;

VolumeManager::VolumeManager(ScanDataItem* document, QObject* parent)
    : QObject(parent)
    , mDocument(document)
{
}

VolumeManager::~VolumeManager() = default;

// The index is a position in the list, not an id. The pointer is good only until the list next
// changes or is sorted.
Volume* VolumeManager::volume(int index)
{
    return index < 0 || index >= mVolumes.count() ? nullptr : &mVolumes[index];
}

const Volume* VolumeManager::volume(int index) const
{
    // Reading through at() does not detach the shared list, while the operator[] of the other
    // overload may.
    return index < 0 || index >= mVolumes.count() ? nullptr : &mVolumes.at(index);
}

// Null when no volume has the id. Callers must not hold the pointer across recalculate, which may
// move another volume into that place.
Volume* VolumeManager::findVolume(int id)
{
    for (int i = mVolumes.count() - 1; i >= 0; --i) {
        if (mVolumes.at(i).id() == id)
            return &mVolumes[i];
    }
    return nullptr;
}

const Volume* VolumeManager::findVolume(int id) const
{
    for (int i = mVolumes.count() - 1; i >= 0; --i) {
        if (mVolumes.at(i).id() == id)
            return &mVolumes.at(i);
    }
    return nullptr;
}

int VolumeManager::countOfKind(int kind) const
{
    return int(std::count_if(mVolumes.cbegin(), mVolumes.cend(),
                             [kind](const Volume& v) { return v.kind() == kind; }));
}

QString VolumeManager::referenceVolumeLabel() const
{
    // Searches from the end, so with several marked volumes the one with the highest id gives the
    // label; with none it is empty.
    for (int i = mVolumes.count() - 1; i >= 0; --i) {
        if (mVolumes.at(i).isReference())
            return QString::fromStdWString(mVolumes.at(i).displayLabel());
    }
    return QString();
}

void VolumeManager::setBackgroundMethod(int method)
{
    if (method == mBackgroundMethod)
        return;
    mBackgroundMethod = method;
    // Passing false keeps the measurements: the method only matters later, in adjustedVolume. The
    // id -1 says that no single volume is meant.
    recalculate(-1, false);
}

void VolumeManager::setQuantitySettings(int method, bool throughOrigin, int units)
{
    RegressionSettings settings;
    settings.method = method;
    settings.forceThroughOrigin = throughOrigin;
    settings.units = units;
    // Equal settings return here, without a recalculation or a signal.
    if (settings == mQuantitySettings)
        return;
    mQuantitySettings = settings;
    recalculate(-1, false);
}

// The order of steps matters: sorting fixes the order that numbering follows, invalidating makes
// the calculations measure again, and the signal goes out last so that receivers read finished
// results. Invalidate all volumes when the image data behind them changed; otherwise just those
// without valid statistics are measured.
void VolumeManager::recalculate(int id, bool invalidateAll)
{
    std::stable_sort(mVolumes.begin(), mVolumes.end(),
                     [](const Volume& a, const Volume& b) { return a.id() < b.id(); });
    if (invalidateAll) {
        for (Volume& volume : mVolumes)
            volume.setStatisticsValid(false);
    }
    VolumeCalculations calculations;
    calculations.calculate(*this, measuredImage());
    emit volumeModified(id);
}

bool VolumeManager::mAddVolume(const Volume& volume)
{
    // Ids must stay unique, since lookup, update and delete go by id alone. A duplicate is refused
    // before anything changes or is signalled.
    if (findVolume(volume.id())) {
        qDebug() << "VolumeManager::mAddVolume: id not unique";
        return false;
    }
    Volume copy(volume);
    // Statistics copied from elsewhere need not match this image, so the new entry is always
    // measured.
    copy.setStatisticsValid(false);
    mVolumes.append(copy);
    recalculate(copy.id(), false);
    return true;
}

bool VolumeManager::mDeleteVolume(int id)
{
    if (id < 0) {
        qDebug() << "VolumeManager::mDeleteVolume: Passed in a -1 as index";
        return false;
    }
    bool removed = false;
    for (int i = 0; i < mVolumes.count(); ++i) {
        if (mVolumes.at(i).id() == id) {
            mVolumes.removeAt(i);
            removed = true;
            break;
        }
    }
    // Deleting one volume can shift the global background, the curve, the reference and the
    // numbering of the others. This runs, with its signal, even when the id was not found.
    recalculate(-1, false);
    return removed;
}

// Replaces a volume by deleting and appending it, so a successful update emits volumeModified
// twice: first with -1, then with the volume's id. In between, the list is without the volume.
bool VolumeManager::mUpdateVolume(const Volume* volume)
{
    if (!volume) {
        qDebug() << "VolumeManager::mUpdateVolume: Passed in a NULL Volume";
        return false;
    }
    // The caller's volume may live in this list; keep it before deleting.
    Volume copy(*volume);
    if (!mDeleteVolume(copy.id())) {
        qDebug() << "VolumeManager::mUpdateVolume: Unable to find volume to update";
        return false;
    }
    copy.setStatisticsValid(false);
    // The sort in recalculate restores the place: updating id 2 in 1, 2, 3 gives 1, 3, then 1, 3,
    // 2, then 1, 2, 3.
    mVolumes.append(copy);
    recalculate(copy.id(), false);
    return true;
}

// Subtracts a background per pixel times the pixel count. A volume of 5000 over 100 pixels with a
// mean border value of 10 gives 5000 - 1000 = 4000. The result may be negative, so callers that
// divide by it must test it.
double VolumeManager::adjustedVolume(const Volume& volume) const
{
    if (mBackgroundMethod != GlobalBackground) {
        // Here -1 marks a missing border value, not a background of -1, so the raw volume is
        // returned.
        if (volume.meanBorderValue() == -1.0)
            return volume.volume();
        return volume.volume() - volume.meanBorderValue() * double(volume.pixelCount());
    }
    // The global value is -1 when no background volume has pixels; the raw volume then stands.
    if (mGlobalBackground >= 0.0)
        return volume.volume() - mGlobalBackground * double(volume.pixelCount());
    return volume.volume();
}

const OstrelNative::RawImage* VolumeManager::measuredImage() const
{
    // Volumes are measured on channel 0. A null result is allowed: calculate then skips measuring
    // and does the rest.
    const ScanImage* image = mDocument ? mDocument->channelImage(0) : nullptr;
    return image ? image->rawImage() : nullptr;
}

void VolumeManager::writeXml(QDomDocument& doc) const
{
    // The document must already have its root element, as both new elements are appended to it.
    QDomElement root = doc.documentElement();
    QDomElement analysis = doc.createElement(QStringLiteral("volume_analysis"));
    root.appendChild(analysis);
    xmlWriteUInt(doc, analysis, "background_method", quint32(mBackgroundMethod));
    xmlWriteRegressionSettings(doc, analysis, "quantity_setting", mQuantitySettings);
    QDomElement volumes = doc.createElement(QStringLiteral("volumes"));
    root.appendChild(volumes);
    for (const Volume& volume : mVolumes)
        writeVolumeXml(volume, doc, volumes);
}

namespace {

// The volumes of the children of a "volumes" element, in document order.
// False, with the list unchanged, when any of them is malformed. A document's
// volume of a shape no volume has (written by a later program, say) is left
// out alone, as one without a shape is; clipboard data, which come from
// anywhere, are refused whole for it.
bool readVolumeElements(const QDomElement& volumes, QList<Volume>* list, bool unknownShapeRefuses)
{
    // Collected apart from the caller's list, so that a refusal halfway leaves that list as it
    // was.
    QList<Volume> read;
    for (QDomNode node = volumes.firstChild(); !node.isNull(); node = node.nextSibling()) {
        const QDomElement element = node.toElement();
        // Text and comment nodes between the volumes are not elements and are passed over.
        if (element.isNull())
            continue;
        Volume volume(-1, Volume::ShapeRectangle, Volume::KindUnknown);
        switch (readVolumeXml(element, &volume)) {
        case VolumeXmlStatus::Read:
            read.append(volume);
            break;
        case VolumeXmlStatus::NoShape:
            break;
        case VolumeXmlStatus::UnknownShape:
            if (unknownShapeRefuses)
                return false;
            break;
        case VolumeXmlStatus::Malformed:
            return false;
        }
    }
    *list = read;
    return true;
}

} // namespace

// The volumes are parsed before any member is changed, so a false result leaves the manager as it
// was. Volumes that were read are added to those already in the list and do not replace them.
bool VolumeManager::readXml(const QDomDocument& doc)
{
    const QDomElement root = doc.documentElement();
    QList<Volume> read;
    const QDomElement volumes = root.firstChildElement(QStringLiteral("volumes"));
    if (!volumes.isNull() && !readVolumeElements(volumes, &read, false))
        return false;

    const QDomElement analysis = root.firstChildElement(QStringLiteral("volume_analysis"));
    if (!analysis.isNull()) {
        int method = 0;
        if (xmlReadInt(analysis, "background_method", &method))
            mBackgroundMethod = method;
        RegressionSettings settings = mQuantitySettings;
        if (xmlReadRegressionSettings(analysis, "quantity_setting", &settings) && settings != mQuantitySettings) {
            mQuantitySettings = settings;
            recalculate(-1, false);
        }
    }
    // The copy lets each volume get a new id in place of its -1; it is appended before the next id
    // is drawn.
    for (Volume volume : read) {
        volume.setId(nextId());
        mVolumes.append(volume);
    }
    // Also brings in the background method, which was assigned above without a recalculation. The
    // signal goes out even if no volumes were read.
    recalculate(-1, false);
    return true;
}

void writeVolumeXml(const Volume& volume, QDomDocument& doc, QDomElement parent)
{
    QDomElement element = doc.createElement(QStringLiteral("volume"));
    parent.appendChild(element);
    xmlWriteUInt(doc, element, "shape", quint32(volume.shape()));
    xmlWriteUInt(doc, element, "type", quint32(volume.kind()));
    xmlWriteWString(doc, element, "label", volume.label());
    const OstrelNative::IntPoint position = volume.position();
    xmlWritePoint(doc, element, "position", QPoint(position.x, position.y));
    // Each shape writes only the geometry it has, and readVolumeXml switches on the stored shape
    // to read the same elements, so the two must change together.
    switch (volume.shape()) {
    case Volume::ShapeRectangle:
        xmlWriteSize(doc, element, "size", QSize(volume.width(), volume.height()));
        xmlWriteDouble(doc, element, "angle", volume.angle());
        break;
    case Volume::ShapeRound:
        xmlWriteInt64(doc, element, "radius", volume.radius());
        break;
    case Volume::ShapeFreehand:
        xmlWriteLassoSteps(doc, element, "lasso", volume.lasso());
        break;
    default:
        break;
    }
    // The quantity of other kinds is computed from the curve and is not worth storing; a
    // standard's is input that would be lost.
    if (volume.kind() == Volume::KindStandard)
        xmlWriteDouble(doc, element, "quantity", volume.quantity());
    xmlWriteBool(doc, element, "reference_volume", volume.isReference());
}

// Builds the result in a local volume and copies it out at the end, so any status but Read leaves
// the caller's volume untouched and ok false. Apart from the shape, a missing element is no
// failure: the volume keeps its default for it.
VolumeXmlStatus readVolumeXml(const QDomElement& element, Volume* volume, bool* ok)
{
    if (ok)
        *ok = false;
    Volume read(-1, Volume::ShapeRectangle, Volume::KindUnknown);
    int shape = 0;
    if (!xmlReadInt(element, "shape", &shape))
        return VolumeXmlStatus::NoShape;
    // The check holds only while the rectangle and freehand constants are the lowest and highest
    // shape values; a new shape beyond them must widen it.
    if (shape < Volume::ShapeRectangle || shape > Volume::ShapeFreehand)
        return VolumeXmlStatus::UnknownShape;
    read.setShape(shape);
    int kind = 0;
    if (xmlReadInt(element, "type", &kind))
        read.setKind(kind);
    std::wstring label;
    if (xmlReadWString(element, "label", &label))
        read.setLabel(label);
    QPoint position;
    if (xmlReadPoint(element, "position", &position))
        read.moveTo(OstrelNative::IntPoint{position.x(), position.y()});
    switch (shape) {
    case Volume::ShapeRectangle: {
        QSize size;
        if (xmlReadSize(element, "size", &size))
            read.setSize(size.width(), size.height());
        double angle = 0.0;
        if (xmlReadDouble(element, "angle", &angle))
            read.setAngle(angle);
        break;
    }
    case Volume::ShapeRound: {
        qint64 radius = 0;
        if (xmlReadInt64(element, "radius", &radius))
            read.setRadius(int32_t(radius));
        break;
    }
    case Volume::ShapeFreehand: {
        OstrelNative::Lasso lasso = read.lasso();
        // An exception from reading the steps or setting the outline ends here as Malformed, the
        // one status that makes readVolumeElements refuse a whole document.
        try {
            if (xmlReadLassoSteps(element, "lasso", &lasso))
                read.setOutline(lasso);
        } catch (const OstrelNative::Exception&) {
            return VolumeXmlStatus::Malformed;
        }
        break;
    }
    }
    if (read.kind() == Volume::KindStandard) {
        double quantity = 0.0;
        if (xmlReadDouble(element, "quantity", &quantity))
            read.setQuantity(quantity);
    }
    bool reference = false;
    if (xmlReadBool(element, "reference_volume", &reference))
        read.setReference(reference);
    if (volume)
        *volume = read;
    if (ok)
        *ok = true;
    return VolumeXmlStatus::Read;
}

// Uses the same volume elements as a saved document but without the analysis settings, so pasting
// cannot change those of the target.
QByteArray volumeClipboardData(const QList<Volume>& volumes)
{
    QDomDocument doc(QStringLiteral("XML"));
    QDomElement root = doc.createElement(QStringLiteral("root"));
    doc.appendChild(root);
    QDomElement list = doc.createElement(QStringLiteral("volumes"));
    root.appendChild(list);
    for (const Volume& volume : volumes)
        writeVolumeXml(volume, doc, list);
    return doc.toByteArray(1);
}

// False for unreadable XML, a missing list or a refused volume, and the caller's list is then
// empty. A list element without volumes counts as success, so callers must be ready for an empty
// list too.
bool readVolumeClipboardData(const QByteArray& data, QList<Volume>* volumes)
{
    if (!volumes)
        return false;
    volumes->clear();
    QDomDocument doc;
    if (!doc.setContent(data))
        return false;
    const QDomElement list = doc.documentElement().firstChildElement(QStringLiteral("volumes"));
    if (list.isNull())
        return false;
    return readVolumeElements(list, volumes, true);
}
