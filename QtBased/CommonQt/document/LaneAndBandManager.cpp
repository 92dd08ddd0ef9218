/*
 * Owns the lane frames of a document, recalculates them and remembers the selected lane. The list
 * stays sorted by id because adding and replacing both sort after the insertion. Changed quantity
 * settings lead through recalculateAll to recalculateFrame for each frame, followed by
 * laneFrameModified. Adding, deleting and replacing emit nothing, so their caller has to announce
 * the change. The four result texts are shared by all frames.
 */
#include "document/LaneAndBandManager.h"

#include "document/ScanDataItem.h"
#include "document/ScanImage.h"

#include "curves/QuantityStandardRegression.h"
#include "profiles/LaneBandCalculations.h"

#include <QDebug>

#include <algorithm>
#include <string>

LaneAndBandManager::LaneAndBandManager(ScanDataItem* document, QObject* parent)
    : QObject(parent), mDocument(document)
{
}

LaneAndBandManager::~LaneAndBandManager() = default;

// The index is a position in id order and shifts when a frame with a lower id is added or removed;
// use findLaneFrame to hold on to a particular frame.
OstrelNative::LaneFrame* LaneAndBandManager::laneFrame(int index) const
{
    if (index < 0 || index >= laneFrameCount())
        return nullptr;
    return mFrames[static_cast<std::size_t>(index)].get();
}

OstrelNative::LaneFrame* LaneAndBandManager::findLaneFrame(int32_t id) const
{
    for (const auto& frame : mFrames) {
        if (frame->id() == id)
            return frame.get();
    }
    return nullptr;
}

void LaneAndBandManager::sortFrames()
{
    // Only the owning pointers change places, so the frames stay at their addresses and pointers
    // to them remain valid.
    std::sort(mFrames.begin(), mFrames.end(),
              [](const std::unique_ptr<OstrelNative::LaneFrame>& a, const std::unique_ptr<OstrelNative::LaneFrame>& b) {
                  return a->id() < b->id();
              });
}

bool LaneAndBandManager::mAddLaneFrame(const OstrelNative::LaneFrame& frame)
{
    if (findLaneFrame(frame.id())) {
        qDebug() << "LaneAndBandManager::mAddLaneFrame: id not unique";
        return false;
    }
    mFrames.push_back(std::make_unique<OstrelNative::LaneFrame>(frame));
    sortFrames();
    return true;
}

bool LaneAndBandManager::mDeleteLaneFrame(int32_t id)
{
    // Negative ids are refused before the search, so mUpdateLaneFrame cannot replace a frame with
    // such an id either.
    if (id < 0) {
        qDebug() << "LaneAndBandManager::mDeleteLaneFrame: Passed in a -1 as index";
        return false;
    }
    const auto it = std::find_if(mFrames.begin(), mFrames.end(),
                                 [id](const std::unique_ptr<OstrelNative::LaneFrame>& f) { return f->id() == id; });
    if (it == mFrames.end())
        return false;
    mFrames.erase(it);
    return true;
}

bool LaneAndBandManager::mUpdateLaneFrame(const OstrelNative::LaneFrame* frame)
{
    if (!frame) {
        qDebug() << "LaneAndBandManager::mUpdateLaneFrame: Passed in a NULL LaneAndBandData";
        return false;
    }
    // The copy is taken first: the given frame may be the stored one.
    auto copy = std::make_unique<OstrelNative::LaneFrame>(*frame);
    // The old frame is destroyed here, which ends pointers to it, including the argument if it was
    // the stored frame. When the id is not found, the list is unchanged and the copy is dropped.
    if (!mDeleteLaneFrame(copy->id())) {
        qDebug() << "LaneAndBandManager::mUpdateLaneFrame: Unable to find lane frame to update";
        return false;
    }
    mFrames.push_back(std::move(copy));
    sortFrames();
    return true;
}

void LaneAndBandManager::setQuantitySettings(int32_t method, bool throughOrigin, int32_t units)
{
    if (method == mQuantityMethod && throughOrigin == mQuantityThroughOrigin && units == mQuantityUnits)
        return;
    // The values must be stored before the recalculation, because recalculateFrame reads them from
    // the members. Profiles do not depend on them, so quantities alone are enough.
    mQuantityMethod = method;
    mQuantityThroughOrigin = throughOrigin;
    mQuantityUnits = units;
    recalculateAll(true);
}

void LaneAndBandManager::recalculateFrame(OstrelNative::LaneFrame& frame, bool quantitiesOnly)
{
    const std::wstring abbreviation = OstrelNative::quantityUnitAbbreviation(mQuantityUnits);
    // The unit travels as 8-bit text, one character for each.
    std::string unit;
    unit.reserve(abbreviation.size());
    for (wchar_t c : abbreviation)
        unit.push_back(static_cast<char>(c));

    std::vector<std::string> texts;
    const OstrelNative::LaneBandCalculations calculations;
    const ScanImage* image = mDocument ? mDocument->channelImage(0) : nullptr;
    if (quantitiesOnly || !image || !image->rawImage()) {
        // Without pixels there are no profiles to compute; the quantities
        // still follow the settings.
        calculations.computeQuantities(frame, mQuantityMethod, mQuantityThroughOrigin, mQuantityUnits, texts, unit);
    } else {
        calculations.calculate(frame, *image->rawImage(), image->heightMm(), image->height(), mQuantityMethod,
                               mQuantityThroughOrigin, mQuantityUnits, texts, unit);
    }
    // The texts are replaced together, and the previous ones stay unless exactly four came back.
    // During recalculateAll each frame overwrites them in turn, so those of the highest id that
    // delivers four remain.
    if (texts.size() == 4) {
        mReferenceBandText = QString::fromStdString(texts[0]);
        mQuantityStandardBandsText = QString::fromStdString(texts[1]);
        mQuantityEquationText = QString::fromStdString(texts[2]);
        mQuantityRSquaredText = QString::fromStdString(texts[3]);
    }
}

void LaneAndBandManager::recalculateAll(bool quantitiesOnly)
{
    // A receiver of the signal may not change the list, but take the ids
    // first so a change could never leave us walking a stale list.
    std::vector<int32_t> ids;
    for (const auto& frame : mFrames)
        ids.push_back(frame->id());
    for (int32_t id : ids) {
        // The frame is looked up anew for each id, since a receiver of the previous signal may
        // have replaced or deleted it.
        OstrelNative::LaneFrame* frame = findLaneFrame(id);
        if (!frame)
            continue;
        recalculateFrame(*frame, quantitiesOnly);
        // Emitted after the calculation so that receivers read finished values.
        emit laneFrameModified(id);
    }
}

void LaneAndBandManager::setSelectedLane(int32_t frameId, int32_t laneId)
{
    // Selecting the same lane again emits nothing. The ids are stored unchecked; selectedLane
    // tests them when asked.
    if (frameId == mSelectedFrameId && laneId == mSelectedLaneId)
        return;
    mSelectedFrameId = frameId;
    mSelectedLaneId = laneId;
    emit laneSelected(frameId, laneId);
}

void LaneAndBandManager::selectedLane(int32_t& frameId, int32_t& laneId) const
{
    // Set first, so that each early or fruitless exit reports no selection.
    frameId = -1;
    laneId = -1;
    if (mSelectedFrameId == -1)
        return;
    for (const auto& frame : mFrames) {
        // The stored selection is not cleared when its lane is gone. With lane 5 of frame 2
        // selected, deleting frame 2 gives (-1, -1), and once an undo stores the frame again the
        // answer is (2, 5).
        if (frame->id() == mSelectedFrameId && frame->lane(mSelectedLaneId)) {
            frameId = mSelectedFrameId;
            laneId = mSelectedLaneId;
            return;
        }
    }
}
