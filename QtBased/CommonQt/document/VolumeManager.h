// A document's store of volumes and of the settings their analysis follows:
// background method, quantity curve settings, the global background and the
// texts of the quantity curve. It hands out ids that only grow, recomputes
// every result after each change and announces it. The volume controller is
// its only writer once a document was read.
#pragma once

#include "settings/RegressionSettings.h"
#include "volumes/Volume.h"

#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QObject>
#include <QString>

class ScanDataItem;

namespace OstrelNative {
class RawImage;
}

class VolumeManager : public QObject
{
    Q_OBJECT

public:
    // Any method other than global counts as local.
    enum EBackgroundMethod { GlobalBackground = 0, LocalBackground = 1 };

    explicit VolumeManager(ScanDataItem* document, QObject* parent = nullptr);
    ~VolumeManager() override;

    ScanDataItem* document() const { return mDocument; }

    int volumeCount() const { return mVolumes.count(); }
    // Null for an index outside the list.
    OstrelNative::Volume* volume(int index);
    const OstrelNative::Volume* volume(int index) const;
    // The last volume with the id, or null.
    OstrelNative::Volume* findVolume(int id);
    const OstrelNative::Volume* findVolume(int id) const;
    int countOfKind(int kind) const;
    QList<OstrelNative::Volume> volumes() const { return mVolumes; }
    // The counter, then increments it.
    int nextId() { return mNextId++; }
    // The display label of the (last) reference volume, else empty.
    QString referenceVolumeLabel() const;

    int backgroundMethod() const { return mBackgroundMethod; }
    RegressionSettings quantitySettings() const { return mQuantitySettings; }
    double globalBackground() const { return mGlobalBackground; }
    QString equationText() const { return mEquationText; }
    QString rSquaredText() const { return mRSquaredText; }

    void setBackgroundMethod(int method);
    void setQuantitySettings(int method, bool throughOrigin, int units);

    // Sorts by id, measures what is not valid (everything when told), recomputes
    // the document-wide results and announces the id.
    void recalculate(int id, bool invalidateAll);

    bool mAddVolume(const OstrelNative::Volume& volume);
    bool mDeleteVolume(int id);
    bool mUpdateVolume(const OstrelNative::Volume* volume);

    // Volume minus its background under the manager's method.
    double adjustedVolume(const OstrelNative::Volume& volume) const;

    // Written by the volume calculations.
    void setGlobalBackground(double value) { mGlobalBackground = value; }
    void setEquationText(const QString& text) { mEquationText = text; }
    void setRSquaredText(const QString& text) { mRSquaredText = text; }
    QList<OstrelNative::Volume>& volumeList() { return mVolumes; }

    // "volume_analysis" and "volumes" under the document element.
    void writeXml(QDomDocument& doc) const;
    // All or nothing: when any volume element is malformed (an unknown shape or
    // kind, an outline that does not close) nothing of the document changes and
    // the answer is false. Volume elements without a shape are skipped.
    bool readXml(const QDomDocument& doc);

signals:
    void volumeModified(int id);

private:
    // The pixels volumes are measured on: channel 0 of the document.
    const OstrelNative::RawImage* measuredImage() const;

    ScanDataItem* mDocument;
    QList<OstrelNative::Volume> mVolumes;
    int mBackgroundMethod = LocalBackground;
    RegressionSettings mQuantitySettings;
    int mNextId = 0;
    double mGlobalBackground = -1.0;
    QString mEquationText;
    QString mRSquaredText;
};

// The element "volume" of one volume under the parent; also the volume
// clipboard's form.
void writeVolumeXml(const OstrelNative::Volume& volume, QDomDocument& doc, QDomElement parent);

// How a volume element read.
enum class VolumeXmlStatus {
    Read,       // the volume is filled
    NoShape,      // no "shape": the element is passed over
    UnknownShape, // a shape no volume has: passed over in a document
    Malformed     // a broken outline
};
// Fills the volume from the element (id -1). ok is true only for Read.
VolumeXmlStatus readVolumeXml(const QDomElement& element, OstrelNative::Volume* volume, bool* ok = nullptr);

// The volume clipboard data: a document whose element "root" holds "volumes"
// with one volume element per volume.
QByteArray volumeClipboardData(const QList<OstrelNative::Volume>& volumes);
// All or nothing: a damaged volume or one of a shape no volume has refuses
// them all; false leaves the list empty.
bool readVolumeClipboardData(const QByteArray& data, QList<OstrelNative::Volume>* volumes);
