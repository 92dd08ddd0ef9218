// Stands between a document's volumes and the scenes that show them: what the
// user does with the volume tool, the volume items and the volume tool box
// becomes VolumeUndo commands on the document's undo stack, and every command
// done or undone writes the manager first and then the items of every
// registered scene.
#pragma once

#include "document/VolumeEditor.h"
#include "document/VolumeUndo.h"
#include "volumes/Volume.h"

#include <QList>
#include <QObject>
#include <QRect>
#include <QString>

class ColorSettings;
class GraphicsVolumeItem;
class QGraphicsItem;
class QGraphicsScene;
class ScanDataItem;
class VolumeManager;

class VolumeController : public QObject, public VolumeEditor
{
    Q_OBJECT

public:
    explicit VolumeController(ScanDataItem* document, QObject* parent = nullptr);
    ~VolumeController() override;

    ScanDataItem* document() const { return mDocument; }

    // A document window's scene is registered when the window is built and
    // never leaves; an off-screen scene leaves when it is destroyed.
    void attachScene(QGraphicsScene* scene);
    // Forgets the scene; its items stay the scene's.
    void detachScene(QGraphicsScene* scene);
    QList<QGraphicsScene*> scenes() const { return mScenes; }
    void populateScene(QGraphicsScene* scene);
    GraphicsVolumeItem* createVolumeItem(QGraphicsScene* scene, const OstrelNative::Volume& volume);
    QList<GraphicsVolumeItem*> volumeItems(QGraphicsScene* scene) const;
    QList<OstrelNative::Volume> selectedVolumes(QGraphicsScene* scene) const;
    GraphicsVolumeItem* findVolumeItem(QGraphicsScene* scene, int id) const;
    void setVolumeItemsEditable(bool editable);
    // Null: the current colour preferences.
    void applyDisplaySettings(const ColorSettings* colors = nullptr);
    void refreshLabels();

    // User actions; each pushes commands on the document's undo stack.
    void addVolume(OstrelNative::Volume volume, VolumeUndo::EVolumeCommand kind);
    void pasteVolumes(const QList<OstrelNative::Volume>& volumes, const QString& text);
    void deleteVolumes(const QList<OstrelNative::Volume>& volumes);
    void deleteAllVolumes();
    void setVolumeProperties(const OstrelNative::Volume& volume);
    void alignVolumes(QGraphicsScene* scene, int mode);
    void pushModifiedVolumes(const QList<OstrelNative::Volume>& volumes, const QString& text);

    // Moves the volumes into alignment inside the bounds the scene rectangle
    // and the volumes give (modes 0 left, 1 horizontal centre, 2 right, 3 top,
    // 4 vertical centre, 5 bottom). True when at least one moved.
    static bool alignVolumeList(QList<OstrelNative::Volume>& volumes, const QRectF& sceneRect, int mode);

    // Called by the commands: the manager first, then the scenes.
    void insertVolume(const OstrelNative::Volume& volume) override;
    void updateVolume(const OstrelNative::Volume& volume) override;
    void removeVolume(const OstrelNative::Volume& volume) override;

public slots:
    void viewModifiedVolume(VolumeUndo::EVolumeCommand kind, QGraphicsScene* scene);

private:
    VolumeManager* manager() const;
    void push(VolumeUndo* command);
    void beginMacro(const QString& text);
    void endMacro();
    // Rebuilds the item of the volume's id, keeping its selection.
    void replaceVolumeItem(QGraphicsScene* scene, const OstrelNative::Volume& volume);
    void removeVolumeItem(QGraphicsScene* scene, int id);
    void removeVolumeItems(QGraphicsScene* scene);
    // The label flag and, when given, the colours.
    void restyleVolumeItem(QGraphicsScene* scene, int id, const ColorSettings* colors);
    void selectVolumeItem(QGraphicsScene* scene, int id);
    void setItemEditable(GraphicsVolumeItem* item, bool editable);

    ScanDataItem* mDocument;
    QList<QGraphicsScene*> mScenes;
};

// The volume item behind a scene item of a volume type, else null.
GraphicsVolumeItem* volumeItemCast(QGraphicsItem* item);
