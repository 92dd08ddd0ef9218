// The store of a scan document's lane analysis: its lane frames (each with
// its lanes and bands), the id counters, the selected lane, the quantity
// settings and the four result texts of the last quantity calculation. It
// recalculates frames through the analysis library and announces every change
// with laneFrameModified, on which tables, profiles, curves and the report
// refresh themselves.
//
// A plain store with a calculator: it never touches scenes or the undo stack.
// Edits arrive through the lane-and-band controller and its undo commands.
// Misuse is reported as debug output only.
#pragma once

#include "model/LaneFrame.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class ScanDataItem;

class LaneAndBandManager : public QObject
{
    Q_OBJECT

public:
    LaneAndBandManager(ScanDataItem* document, QObject* parent);
    ~LaneAndBandManager() override;

    // Each returns the counter's value, then increments it.
    int32_t nextLaneFrameId() { return mNextFrameId++; }
    int32_t nextLaneId() { return mNextLaneId++; }
    int32_t nextBandId() { return mNextBandId++; }

    int laneFrameCount() const { return static_cast<int>(mFrames.size()); }
    // Null for a position that is not stored. The pointers stay valid until
    // that frame is deleted or replaced.
    OstrelNative::LaneFrame* laneFrame(int index) const;
    OstrelNative::LaneFrame* findLaneFrame(int32_t id) const;

    // Stores a copy; false (and a debug message) when the id is taken.
    bool mAddLaneFrame(const OstrelNative::LaneFrame& frame);
    bool mDeleteLaneFrame(int32_t id);
    // Replaces the stored frame with the same id by a copy.
    bool mUpdateLaneFrame(const OstrelNative::LaneFrame* frame);

    int32_t quantityMethod() const { return mQuantityMethod; }
    bool quantityThroughOrigin() const { return mQuantityThroughOrigin; }
    int32_t quantityUnits() const { return mQuantityUnits; }
    // Recalculates the quantities of every frame when a value changed.
    void setQuantitySettings(int32_t method, bool throughOrigin, int32_t units);

    QString referenceBandText() const { return mReferenceBandText; }
    QString quantityStandardBandsText() const { return mQuantityStandardBandsText; }
    QString quantityEquationText() const { return mQuantityEquationText; }
    QString quantityRSquaredText() const { return mQuantityRSquaredText; }

    // Recalculates the frame in place: quantities only, or the full
    // calculation over channel 0 of the document.
    void recalculateFrame(OstrelNative::LaneFrame& frame, bool quantitiesOnly);
    // Every stored frame, each announced after its calculation.
    void recalculateAll(bool quantitiesOnly);

    void setSelectedLane(int32_t frameId, int32_t laneId);
    // The stored selection when its lane still exists, else (-1, -1).
    void selectedLane(int32_t& frameId, int32_t& laneId) const;

    ScanDataItem* document() const { return mDocument; }

signals:
    // The id of the changed frame; -1 after a frame was removed.
    void laneFrameModified(int frameId);
    void laneSelected(int frameId, int laneId);

private:
    void sortFrames();

    int32_t mQuantityMethod = 0;
    bool mQuantityThroughOrigin = false;
    int32_t mQuantityUnits = 0;
    ScanDataItem* mDocument = nullptr;
    std::vector<std::unique_ptr<OstrelNative::LaneFrame>> mFrames;
    int32_t mNextFrameId = 0;
    int32_t mNextLaneId = 0;
    int32_t mNextBandId = 0;
    int32_t mSelectedFrameId = -1;
    int32_t mSelectedLaneId = -1;
    QString mReferenceBandText;
    QString mQuantityStandardBandsText;
    QString mQuantityEquationText;
    QString mQuantityRSquaredText;
};
