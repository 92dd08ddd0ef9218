// The one place through which a scan document's lane analysis changes. Tool
// boxes, the auto-analysis, protocol runs and the tables call its operations;
// the lane-frame scene items report the user's edits to it. Each operation
// computes the new state of a lane frame on a copy, wraps the copy in an undo
// command and pushes it on the document's stack; the command's first redo
// calls back here to store the frame in the manager, rebuild the scene items
// and announce the change.
//
// Every registered scene shows one lane-frame item per frame. Items report
// edits through queued signals, because answering one deletes the item that
// sent it and builds a new one from the stored frame.
//
// Library failures on damaged input are caught here and shown through the
// dialog facade; a detection is never re-entered, and the document's history
// cannot be undone or redone while one runs.
#pragma once

#include "document/LaneAndBandEditor.h"
#include "document/LaneAndBandUndo.h"

#include "model/Geometry.h"
#include "model/LaneFrame.h"
#include "model/Standard.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>

#include <cstdint>

class ColorSettings;
class GraphicsLaneFrameItem;
class ProtocolSettings;
class QGraphicsScene;
class ScanDataItem;

namespace OstrelNative {
class BandDetector;
class Lane;
class ProgressIndicator;
class RawImage;
}

class LaneAndBandController : public QObject, public LaneAndBandEditor
{
    Q_OBJECT

public:
    LaneAndBandController(ScanDataItem* document, QObject* parent);
    ~LaneAndBandController() override;

    // Detection and analysis -------------------------------------------------

    // Automatic lane detection on channel 0; the new frame's id, or -1 with
    // the error text set.
    int32_t detectLanes(QString& errorText, OstrelNative::ProgressIndicator* progress);
    // A frame with evenly spaced lanes; its id.
    int32_t createLanesManually(int count, float gapFraction);
    // Removes every lane frame in one undo step.
    void deleteAllLanes();
    // Band detection in one lane of the frame, or in all (lane id -1), with
    // the settings' mode, sensitivity and molecular-weight standard.
    void detectBands(const ProtocolSettings& settings, int32_t frameId, int32_t laneId,
                     OstrelNative::ProgressIndicator* progress);
    // Marks the standard lanes and pushes the change; false with the error
    // text for an undefined standard (nothing changes) or lane numbers beyond
    // the lane count (the change stays).
    bool analyzeMolecularWeight(const OstrelNative::LaneFrame& frame, const QString& standardLanes,
                                const OstrelNative::Standard& standard, int32_t method, QString& errorText);
    // Changes the given frame in place; the caller pushes it. False when the
    // band detection failed (reported; the frame is left as it was).
    bool toggleStandardLane(OstrelNative::LaneFrame& frame, int32_t laneId, bool on) override;
    // Gives the listed lanes the standard and takes it from the others. A lane
    // that holds a standard of the same name already keeps the labels typed
    // on its bands.
    void markStandardLanes(const QString& standardLanes, const OstrelNative::Standard& standard,
                           OstrelNative::LaneFrame& frame);
    // Disk size -1 switches the subtraction off; lane id -1 means all lanes.
    void setLaneBackgroundSubtraction(int32_t frameId, int32_t laneId, int32_t diskSize);
    void setReferenceBand(int32_t frameId, int32_t laneId, int32_t bandId);
    void setQuantityStandardBand(int32_t frameId, int32_t laneId, int32_t bandId, double quantity);
    void setLabel(int32_t frameId, int32_t laneId, int32_t bandId, const QString& label);
    // 30 below 160 mm of width (also for an image without a physical size), else 60.
    static int32_t maxLanesForWidth(float widthMm, float heightMm);

    // What the lane-frame item's requests do to the model. The frame is the
    // item's own copy. addLaneThrough returns the new lane's id; addBandAt
    // returns false when no band was added (the item must enable itself again).
    int32_t addLaneThrough(const OstrelNative::LaneFrame& frame, const OstrelNative::FloatPoint& point);
    bool addBandAt(const OstrelNative::LaneFrame& frame, int32_t laneId, double position);

    // True while a lane or band detection runs.
    bool isDetecting() const { return mDetecting; }

    int32_t minimumImageWidth() const { return mMinimumImageWidth; }
    int32_t minimumImageHeight() const { return mMinimumImageHeight; }

    // Scenes -----------------------------------------------------------------

    // A null or already registered scene is ignored; otherwise it is
    // registered and populated.
    void attachScene(QGraphicsScene* scene);
    // Forgets the scene; its items stay the scene's.
    void detachScene(QGraphicsScene* scene);
    void populateScene(QGraphicsScene* scene);
    // Every frame item applies the colours (when given) and the document's
    // display flags.
    void refreshItems(const ColorSettings* colors = nullptr);
    GraphicsLaneFrameItem* createLaneFrameItem(QGraphicsScene* scene, const OstrelNative::LaneFrame& frame);
    void rebuildLaneFrameItem(QGraphicsScene* scene, const OstrelNative::LaneFrame& frame);
    // The scene's item of that frame, or null.
    static GraphicsLaneFrameItem* findLaneFrameItem(QGraphicsScene* scene, int32_t frameId);
    // The registered scenes that still exist.
    QList<QGraphicsScene*> scenes() const;

    // Undo targets (called by LaneAndBandUndo only) ---------------------------

    void insertLaneFrame(OstrelNative::LaneFrame& frame) override;
    void removeLaneFrame(const OstrelNative::LaneFrame& frame) override;
    void replaceLaneFrame(OstrelNative::LaneFrame& frame, LaneAndBandUndo::ELaneAndBandCommand kind) override;

public slots:
    // Pushes the edit an item reports and deletes the frame it handed over.
    void viewModifiedLaneFrame(OstrelNative::LaneFrame* frame, LaneAndBandUndo::ELaneAndBandCommand kind);
    // Adds a lane through a point clicked on the item (item coordinates).
    void viewAddLane(GraphicsLaneFrameItem* item, QPointF point);
    // Adds a band at a relative position of a lane of the item's frame.
    void viewAddBand(GraphicsLaneFrameItem* item, int laneId, double position);

private:
    void push(OstrelNative::LaneFrame& frame, LaneAndBandUndo::ELaneAndBandCommand kind);
    // Standard-lane band detection of one lane (the standard's value count,
    // or its visible count on Nimbra images, bands expected).
    void detectStandardBands(OstrelNative::BandDetector& detector, OstrelNative::Lane& lane,
                             const OstrelNative::Standard& standard);
    // What standard-lane detection reads from the document, read once so
    // that lanes on other threads need not touch the document.
    struct StandardLaneDetection
    {
        const OstrelNative::RawImage* image = nullptr;
        double exposure = 0.5;
        bool useQuality = false;
        int32_t expected = 0;
        float heightMm = 0.0f;
        int32_t heightPixels = 0;
    };
    StandardLaneDetection standardLaneDetection(const OstrelNative::Standard& standard) const;
    void detectStandardBands(OstrelNative::BandDetector& detector, OstrelNative::Lane& lane,
                             const StandardLaneDetection& detection);
    void renumberBandIds(OstrelNative::Lane& lane);
    void detectBandsInCopy(const ProtocolSettings& settings, OstrelNative::LaneFrame& copy, int32_t laneId,
                           OstrelNative::ProgressIndicator* progress);
    // Shows a library failure in a warning box titled "Error".
    void reportFailure(const QString& operation, const QString& detail);
    // Whether the item still stands in one of the registered scenes.
    bool isLiveItem(const GraphicsLaneFrameItem* item) const;
    // Items that hid themselves for an edit the document did not take come
    // back from the stored frame.
    void restoreHiddenItems();

    // Scene-item hooks: create, rebuild or remove a frame's item in every
    // registered scene.
    void showFrameInScenes(const OstrelNative::LaneFrame& frame);
    void rebuildFrameInScenes(const OstrelNative::LaneFrame& frame);
    void removeFrameFromScenes(int32_t frameId);

    ScanDataItem* mDocument = nullptr;
    QList<QPointer<QGraphicsScene>> mScenes;
    int32_t mMinimumImageWidth = 50;
    int32_t mMinimumImageHeight = 50;
    bool mDetecting = false;
};

Q_DECLARE_METATYPE(OstrelNative::LaneFrame*)
