/*
 * Detects and edits lanes and bands, and keeps the frame items of the attached scenes in step with
 * the manager. An edit works on a copy of a LaneFrame and pushes it as a LaneAndBandUndo; the
 * functions under "Undo targets" then write a frame to the manager first, to the scenes next, and
 * emit the signal last. Frame items send their requests through queued signals to the view slots,
 * which feed the same path. mDetecting is shared by all of this: it refuses a second detection and
 * puts off requests from the items until the running one has ended.
 */
#include "controllers/LaneAndBandController.h"

#include "document/LaneAndBandManager.h"
#include "document/ScanAttribute.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "document/StandardLanesString.h"
#include "document/StandardsManager.h"
#include "document/UndoStack.h"
#include "items/GraphicsLaneFrameItem.h"
#include "protocols/ProtocolSettings.h"
#include "views/ZoomViewWidget.h"

#include "bands/BandDetector.h"
#include "detection/GelAreaFinder.h"
#include "detection/LaneDetector.h"
#include "profiles/LaneBandCalculations.h"
#include "system/Exception.h"
#include "system/ProgressIndicator.h"

#include <QGraphicsScene>
#include <QGraphicsView>

#include <algorithm>
#include <memory>
#include <vector>

using OstrelNative::Band;
using OstrelNative::FloatPoint;
using OstrelNative::Lane;
using OstrelNative::LaneFrame;

namespace {

// The Nimbra gel imager, as protocols and images name it.
constexpr int kNimbraImager = 1;

// Label sizes of a scene that no view shows (off-screen rendering).
constexpr double kOffscreenZoom = 0.4;

// Marks a detection as running for its whole extent: the controller refuses a
// second one and the document's history stands still meanwhile.
class DetectionScope
{
public:
    // The flag is set in the body, after the busy scope has been built, so it stays false if that
    // construction throws.
    DetectionScope(bool& running, UndoStack* stack) : mRunning(running), mBusy(stack) { mRunning = true; }
    // Runs on exceptions as well, so a failed detection cannot leave the controller locked. The
    // body comes before the members' destructors: the flag falls first, then the history is
    // released.
    ~DetectionScope() { mRunning = false; }
    // A copy would clear the flag at its own end, while the detection still runs.
    DetectionScope(const DetectionScope&) = delete;
    DetectionScope& operator=(const DetectionScope&) = delete;

private:
    bool& mRunning;
    UndoStack::BusyScope mBusy;
};

// The image rectangle of pixel centres; a point outside is moved onto it.
FloatPoint keptInImage(const ScanImage* image, const QPointF& p)
{
    if (!image || !image->rawImage() || image->width() <= 0 || image->height() <= 0)
        return FloatPoint(static_cast<float>(p.x()), static_cast<float>(p.y()));
    // The last pixel centre is at width - 1: in an image 800 pixels wide, 812.4 becomes 799 and -3
    // becomes 0. The size test above matters, since std::clamp needs a lower bound not above the
    // upper one.
    const double x = std::clamp(p.x(), 0.0, static_cast<double>(image->width() - 1));
    const double y = std::clamp(p.y(), 0.0, static_cast<double>(image->height() - 1));
    return FloatPoint(static_cast<float>(x), static_cast<float>(y));
}

} // namespace

LaneAndBandController::LaneAndBandController(ScanDataItem* document, QObject* parent)
    : QObject(parent), mDocument(document)
{
    // Queued calls and Q_ARG copy their arguments by type name. Without these registrations Qt
    // would drop the queued requests at run time, with no more than a warning.
    qRegisterMetaType<LaneAndBandUndo::ELaneAndBandCommand>("LaneAndBandUndo::ELaneAndBandCommand");
    qRegisterMetaType<OstrelNative::LaneFrame*>("OstrelNative::LaneFrame*");
    qRegisterMetaType<GraphicsLaneFrameItem*>("GraphicsLaneFrameItem*");
}

LaneAndBandController::~LaneAndBandController() = default;

// The edits in this class end here. Callers pass local frames that cease to exist soon after the
// call, so a command must not hold on to the reference. New ids have to be in the frame already;
// the kind gives the command its text and decides what replaceLaneFrame does.
void LaneAndBandController::push(LaneFrame& frame, LaneAndBandUndo::ELaneAndBandCommand kind)
{
    mDocument->pushUndoCommand(new LaneAndBandUndo(frame, kind));
}

// Detection and analysis -----------------------------------------------------

int32_t LaneAndBandController::maxLanesForWidth(float widthMm, float heightMm)
{
    Q_UNUSED(heightMm);
    // The height has no influence. A width of 159.9 mm allows 30 lanes, 160 mm allows 60.
    return widthMm < 160.0f ? 30 : 60;
}

// Returns the id of the new frame, or -1 with errorText set. The search runs first on lane
// boundaries and, if that finds no lane, on band objects. The document is changed only by the push
// at the end.
int32_t LaneAndBandController::detectLanes(QString& errorText, OstrelNative::ProgressIndicator* progress)
{
    errorText.clear();
    const QString failure = tr("Unable to automatically detect lanes on gel image.\n"
                               "Please define lanes manually with the manual lane method in Lane Tools.");
    // A second call can arrive while the first one is still running; it is refused rather than
    // queued.
    if (mDetecting) {
        errorText = tr("A lane or band detection is already running.");
        return -1;
    }
    try {
        const ScanImage* image = mDocument->channelImage(0);
        if (!image || image->width() < mMinimumImageWidth || image->height() < mMinimumImageHeight) {
            errorText = failure;
            return -1;
        }
        const bool nimbra = mDocument->protocolSettings()->imagerType() == kNimbraImager;
        // Tells the detector that the image no longer has the size it was acquired with, for
        // example after cropping.
        const bool sizeChanged =
            image->width() != image->acquiredWidth() || image->height() != image->acquiredHeight();
        const float widthMm = image->widthMm();
        const float heightMm = image->heightMm();
        const int32_t maxLanes = maxLanesForWidth(widthMm, heightMm);

        std::unique_ptr<LaneFrame> frame;
        {
            // The scope covers the two searches only. It must end before the push, because the
            // history stands still as long as it lives.
            const DetectionScope running(mDetecting, mDocument->undoStack());
            const OstrelNative::LaneDetector detector;
            frame = std::make_unique<LaneFrame>(detector.detectLanes(
                *image->rawImage(), nimbra, sizeChanged, widthMm, heightMm, maxLanes,
                OstrelNative::LaneDetector::LaneBoundaries, image->sizeUnknown(), progress, nullptr, nullptr));
            if (frame->lanes().empty()) {
                *frame = detector.detectLanes(*image->rawImage(), nimbra, sizeChanged, widthMm, heightMm, maxLanes,
                                              OstrelNative::LaneDetector::BandObjects, image->sizeUnknown(),
                                              progress, nullptr, nullptr);
            }
            // Completes the display whichever of the two searches ended the work.
            if (progress)
                progress->setProgress(1.0);
        }
        if (frame->lanes().empty()) {
            errorText = failure;
            return -1;
        }

        LaneAndBandManager* manager = mDocument->laneAndBandManager();
        // Ids are drawn only once lanes have been found, so a failed detection uses none up. The
        // detector's result has no ids of this document until then.
        frame->setId(manager->nextLaneFrameId());
        for (const auto& lane : frame->lanes())
            lane->setId(manager->nextLaneId());
        push(*frame, LaneAndBandUndo::AutomaticCreateLanes);
        return frame->id();
    } catch (const OstrelNative::Exception&) {
    } catch (const std::exception&) {
    }
    // Reached by both empty handlers. The cause is dropped and the user gets the same advice as
    // when no lane was found. The push is inside the try block too, so an exception from it ends
    // here as well.
    errorText = failure;
    return -1;
}

// Lays out evenly spaced lanes over the gel area and returns the frame's id, or -1 without an
// image. No lane is searched for; only the outline may come from the pixels.
int32_t LaneAndBandController::createLanesManually(int count, float gapFraction)
{
    const ScanImage* image = mDocument->channelImage(0);
    if (!image)
        return -1;
    OstrelNative::RectF rect;
    // The gel area is looked for only in an image of its acquired size. Otherwise the frame keeps
    // a margin of 50 pixels on each side.
    if (image->width() == image->acquiredWidth() && image->height() == image->acquiredHeight()) {
        const OstrelNative::PixelRect gel = OstrelNative::GelAreaFinder(*image->rawImage()).findGelArea(0);
        rect = OstrelNative::RectF(static_cast<float>(gel.left), static_cast<float>(gel.top),
                                   static_cast<float>(gel.right), static_cast<float>(gel.bottom));
    } else {
        // Ordered so the first corner is the top left even on tiny images.
        const float x1 = 50.0f, y1 = 50.0f;
        // For a width of 1000 the right edge is at 949, which leaves the 50 columns 950 to 999
        // outside. For a width of 80 it would be at 29, left of 50, and the ordering below turns
        // the two round.
        const float x2 = static_cast<float>(image->width() - 51);
        const float y2 = static_cast<float>(image->height() - 51);
        rect = OstrelNative::RectF(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
    }

    LaneAndBandManager* manager = mDocument->laneAndBandManager();
    LaneFrame frame(rect);
    frame.setLaneGap(gapFraction);
    frame.setId(manager->nextLaneFrameId());
    for (int i = 1; i <= count; ++i) {
        // Each lane sits in the middle of its share of the width: four lanes give 0.125, 0.375,
        // 0.625 and 0.875. The same value at both ends keeps the lane parallel to the frame's
        // sides. With a count of 0 the loop does not run, so the division is not reached.
        const double t = (i - 0.5) / count;
        frame.addLane(manager->nextLaneId(), t, t, 1);
    }
    // Asked for once the gap and all lanes are in the frame, then given to each lane. The geometry
    // is updated after the width, so that it is computed from the final value.
    const int32_t width = frame.defaultLaneWidth();
    for (const auto& lane : frame.lanes()) {
        lane->setWidth(width);
        lane->updateGeometry(&frame);
    }
    push(frame, LaneAndBandUndo::ManualCreateLanes);
    return frame.id();
}

void LaneAndBandController::deleteAllLanes()
{
    LaneAndBandManager* manager = mDocument->laneAndBandManager();
    UndoStack* stack = mDocument->undoStack();
    // The macro joins the deletions, so that one undo brings all frames back.
    stack->beginMacro(tr("Delete Lanes/Bands"));
    while (manager->laneFrameCount() > 0) {
        const int before = manager->laneFrameCount();
        // Copied because the push removes the stored frame. Index 0 is always right, since the
        // remaining frames move up.
        LaneFrame frame(*manager->laneFrame(0));
        push(frame, LaneAndBandUndo::DeleteAllLanes);
        // A push that failed removed nothing; stop rather than loop for ever.
        if (manager->laneFrameCount() >= before)
            break;
    }
    // Reached after the early break too; an open macro would swallow the commands that follow.
    stack->endMacro();
}

// Gives every band of the lane a fresh id from the manager, replacing those it came with. The
// manager's counter is shared, so this has to run on one thread.
void LaneAndBandController::renumberBandIds(Lane& lane)
{
    LaneAndBandManager* manager = mDocument->laneAndBandManager();
    for (const auto& band : lane.bands())
        band->setId(manager->nextBandId());
}

// Collects once what ladder detection needs from image and standard, so that the worker threads
// only read a finished record. The caller must have checked that channel 0 has an image. The
// record borrows the pixels and must not outlive them.
LaneAndBandController::StandardLaneDetection
LaneAndBandController::standardLaneDetection(const OstrelNative::Standard& standard) const
{
    const ScanImage* image = mDocument->channelImage(0);
    QVariant exposureValue;
    StandardLaneDetection d;
    d.image = image->rawImage();
    // An image without a recorded exposure time is treated as if it had 0.5.
    d.exposure = image->attribute(AttributeExposureTime, exposureValue) ? exposureValue.toDouble() : 0.5;
    d.useQuality = image->acquisitionType() == kNimbraImager;
    // With the quality rule only the standard's visible values are expected as bands, otherwise
    // all of them.
    d.expected = d.useQuality ? standard.visibleValueCount() : static_cast<int32_t>(standard.values().size());
    d.heightMm = image->heightMm();
    d.heightPixels = image->height();
    return d;
}

// Takes the prepared record, so one record can serve several lanes and threads.
void LaneAndBandController::detectStandardBands(OstrelNative::BandDetector& detector, Lane& lane,
                                                const StandardLaneDetection& d)
{
    detector.detectStandardBands(lane, d.expected, static_cast<float>(d.exposure), d.useQuality, *d.image,
                                 d.heightMm, d.heightPixels);
}

// For a single lane: gathers the record and uses it at once.
void LaneAndBandController::detectStandardBands(OstrelNative::BandDetector& detector, Lane& lane,
                                                const OstrelNative::Standard& standard)
{
    detectStandardBands(detector, lane, standardLaneDetection(standard));
}

void LaneAndBandController::detectBands(const ProtocolSettings& settings, int32_t frameId, int32_t laneId,
                                        OstrelNative::ProgressIndicator* progress)
{
    const LaneFrame* stored = mDocument->laneAndBandManager()->findLaneFrame(frameId);
    const ScanImage* image = mDocument->channelImage(0);
    // Returns without a message; a request made during another detection is dropped, not put off.
    if (!stored || !image || mDetecting)
        return;
    // All work is done on this copy. If the detection throws halfway, the stored frame still has
    // its old bands.
    LaneFrame copy(*stored);
    try {
        const DetectionScope running(mDetecting, mDocument->undoStack());
        detectBandsInCopy(settings, copy, laneId, progress);
    } catch (const OstrelNative::Exception& e) {
        // The running scope has been left by now, so the message appears when flag and history are
        // free again.
        reportFailure(LaneAndBandUndo::commandText(LaneAndBandUndo::DetectBands), e.message());
        return;
    }
    push(copy, LaneAndBandUndo::DetectBands);
}

// Replaces the bands of one lane, or of all with laneId -1, and then brings ids, settings, flags
// and standard marks into line. It changes only the copy and may throw; pushing is left to the
// caller.
void LaneAndBandController::detectBandsInCopy(const ProtocolSettings& settings, LaneFrame& copy, int32_t laneId,
                                              OstrelNative::ProgressIndicator* progress)
{
    const ScanImage* image = mDocument->channelImage(0);
    QString standardLanes;
    OstrelNative::Standard standard;
    // With molecular weight analysis the protocol names the ladder lanes and the standard. Without
    // it the lanes already marked in the frame and the frame's own standard are used, so a new
    // detection keeps its ladders.
    if (settings.enableMwAnalysis()) {
        standardLanes = settings.standardLanes();
        standard = StandardsManager::standard(settings.standardName());
    } else {
        standardLanes = StandardLanesString(QString()).displayText(copy);
        standard = copy.standard();
    }
    const int laneCount = static_cast<int>(copy.lanes().size());
    const QList<int> standardLaneNumbers = StandardLanesString(standardLanes).laneNumbers(laneCount);

    // Lanes too narrow to trace keep what they have.
    std::vector<int> numbers;
    // Lanes are numbered from 1 as the user sees them, hence the i - 1 on each access to the list.
    for (int i = 1; i <= laneCount; ++i) {
        const Lane& lane = *copy.lanes()[static_cast<std::size_t>(i - 1)];
        if ((laneId == -1 || lane.id() == laneId) && lane.width() > 2)
            numbers.push_back(i);
    }
    // Built before the threads start, because it reads the document.
    const StandardLaneDetection ladder = standardLaneDetection(standard);
    const int32_t mode = settings.bandDetectionMode();
    const int32_t sensitivity = settings.bandSensitivity();
    // The lanes are detected on the analysis threads, each changing only its
    // own lane; band numbers are then given in lane order.
    OstrelNative::BandDetector detector(*image->rawImage(), &copy);
    // k counts within numbers, not within the lanes: with numbers 1, 3, 4 the call for k = 1 works
    // on lane 3, at index 2. Each call uses the detector handed to it, as settings made on a
    // shared one would reach other lanes.
    detector.detectEach(static_cast<int32_t>(numbers.size()), progress,
                        [&](OstrelNative::BandDetector& own, int32_t k) {
                            const int i = numbers[static_cast<std::size_t>(k)];
                            Lane& lane = *copy.lanes()[static_cast<std::size_t>(i - 1)];
                            lane.removeAllBands();
                            // A listed lane is treated as a ladder only if the standard is
                            // defined; otherwise it gets the ordinary detection.
                            if (standard.isDefined() && standardLaneNumbers.contains(i)) {
                                detectStandardBands(own, lane, ladder);
                            } else {
                                own.setSensitivityMode(mode);
                                own.setSensitivity(sensitivity);
                                own.detectBands(lane, true, false);
                            }
                        });
    // Runs after all threads have finished, so the ids do not depend on which lane was ready
    // first.
    for (int i : numbers) {
        Lane& lane = *copy.lanes()[static_cast<std::size_t>(i - 1)];
        renumberBandIds(lane);
        // Stored with the lane, ladders included, because addBandAt later detects with the lane's
        // own settings.
        lane.setBandDetectionMode(mode);
        lane.setBandSensitivity(static_cast<float>(sensitivity));
    }

    // A run over all lanes makes the bands uniform again and clears both flags. A run on one lane
    // sets the single-lane flag and leaves BandsAdjusted as it is.
    if (laneId == -1)
        copy.setFlag(LaneFrame::SingleLaneBandDetection | LaneFrame::BandsAdjusted, false);
    else
        copy.setFlag(LaneFrame::SingleLaneBandDetection, true);

    // The new bands have no standard values yet, so the lanes marked in the frame are marked once
    // more.
    const QString marked = StandardLanesString(QString()).displayText(copy);
    if (!marked.isEmpty())
        markStandardLanes(marked, copy.standard(), copy);
}

// Marks the given lanes, sets standard and regression method and pushes the result. A false return
// does not always mean that nothing happened: with an undefined standard nothing is pushed, with
// lane numbers out of range the change stands for the others.
bool LaneAndBandController::analyzeMolecularWeight(const LaneFrame& frame, const QString& standardLanes,
                                                   const OstrelNative::Standard& standard, int32_t method,
                                                   QString& errorText)
{
    if (!standard.isDefined()) {
        errorText = tr("Unable to analysis molecular weight.\nInvalid Standard: '%1'.")
                        .arg(QString::fromStdWString(standard.name()));
        return false;
    }
    LaneFrame copy(frame);
    // Must come before setStandard: markStandardLanes compares the new standard with the one the
    // frame still holds. In the other order they would always be equal, and a new standard would
    // not bring its labels.
    markStandardLanes(standardLanes, standard, copy);
    copy.setStandard(standard);
    copy.setRegressionMethod(method);
    push(copy, LaneAndBandUndo::ModifyStandards);

    // Checked after the push, only to report. With 12 lanes and the numbers 1 and 14, lane 1 is
    // marked and the text names '14'.
    const int laneCount = static_cast<int>(copy.lanes().size());
    QStringList invalid;
    for (int n : StandardLanesString(standardLanes).laneNumbers(laneCount)) {
        if (n > laneCount)
            invalid.append(QString::number(n));
    }
    if (invalid.isEmpty())
        return true;
    errorText = tr("Error in molecular weight analysis.\nThe following standard lanes are invalid: '%1'")
                    .arg(invalid.join(tr(", ")));
    return false;
}

void LaneAndBandController::markStandardLanes(const QString& standardLanes, const OstrelNative::Standard& standard,
                                              LaneFrame& frame)
{
    // The frame's own standard applied again (another regression method, a
    // band added or deleted) keeps the labels typed on its lanes' bands;
    // another standard brings its own labels.
    const OstrelNative::Standard held = frame.standard();
    // Two standards count as the same by name alone.
    const bool same = held.isDefined() && held.name() == standard.name();
    const int laneCount = static_cast<int>(frame.lanes().size());
    const QList<int> marked = StandardLanesString(standardLanes).laneNumbers(laneCount);
    // Goes through the lanes, not through the given numbers, so numbers beyond the last lane have
    // no effect and lanes no longer named lose their mark.
    for (int n = 1; n <= laneCount; ++n) {
        Lane& lane = *frame.lanes()[static_cast<std::size_t>(n - 1)];
        if (!marked.contains(n)) {
            if (lane.isStandardLane())
                lane.clearStandard();
        } else if (same && lane.isStandardLane()) {
            // Needs the earlier standard as well as the new one, to tell typed labels from those
            // the standard supplied.
            lane.reapplyStandard(standard, held);
        } else {
            lane.applyStandard(standard);
        }
    }
}

// Changes the frame it is given and pushes nothing: the caller passes a copy and records it when
// the result is true. On false the lane is as it was before.
bool LaneAndBandController::toggleStandardLane(LaneFrame& frame, int32_t laneId, bool on)
{
    Lane* lane = frame.lane(laneId);
    const ScanImage* image = mDocument->channelImage(0);
    if (!lane || !image)
        return false;
    // A copy of the whole lane, because the bands are removed before a detection that may throw;
    // the handler below puts it back.
    const Lane saved(*lane);
    const int32_t mode = lane->bandDetectionMode();
    const float sensitivity = lane->bandSensitivity();
    try {
        OstrelNative::BandDetector detector(*image->rawImage(), &frame);
        lane->removeAllBands();
        // The mark is set before the detection and the standard values are applied after it, when
        // there are bands to carry them.
        lane->setStandardLane(on);
        const OstrelNative::Standard standard = frame.standard();
        if (on && standard.isDefined()) {
            detectStandardBands(detector, *lane, standard);
            lane->applyStandard(standard);
        } else {
            detector.setSensitivityMode(mode);
            detector.setSensitivity(static_cast<int32_t>(sensitivity));
            detector.detectBands(*lane, true, false);
            lane->clearStandard();
        }
    } catch (const OstrelNative::Exception& e) {
        *lane = saved;
        reportFailure(LaneAndBandUndo::commandText(LaneAndBandUndo::ModifyStandards), e.message());
        return false;
    }
    // The settings noted at the start are written back, so that switching a lane to a standard and
    // back does not lose them. The ids come last and only on success, so a failed attempt uses
    // none.
    lane->setBandDetectionMode(mode);
    lane->setBandSensitivity(sensitivity);
    renumberBandIds(*lane);
    return true;
}

void LaneAndBandController::setLaneBackgroundSubtraction(int32_t frameId, int32_t laneId, int32_t diskSize)
{
    const LaneFrame* stored = mDocument->laneAndBandManager()->findLaneFrame(frameId);
    if (!stored)
        return;
    LaneFrame copy(*stored);
    for (const auto& lane : copy.lanes()) {
        // A laneId of -1 stands for every lane of the frame; the change is still a single undo
        // step.
        if (laneId == -1 || lane->id() == laneId)
            lane->setBackgroundSubtraction(diskSize);
    }
    push(copy, LaneAndBandUndo::ChangeLaneBackground);
}

namespace {

// A missing lane and a missing band both give null, so callers need one test. The pointer lies
// inside the given frame and is valid only as long as that frame keeps the band.
Band* findBand(LaneFrame& frame, int32_t laneId, int32_t bandId)
{
    Lane* lane = frame.lane(laneId);
    return lane ? lane->band(bandId) : nullptr;
}

} // namespace

void LaneAndBandController::setReferenceBand(int32_t frameId, int32_t laneId, int32_t bandId)
{
    const LaneFrame* stored = mDocument->laneAndBandManager()->findLaneFrame(frameId);
    if (!stored)
        return;
    LaneFrame copy(*stored);
    Band* band = findBand(copy, laneId, bandId);
    if (!band)
        return;
    // Works as a switch: choosing the present reference band again takes the mark away.
    if (band->isReferenceBand()) {
        band->setReferenceBand(false);
    } else {
        // Clears the mark on every band of this frame before setting the new one, so the frame has
        // at most one reference band.
        for (const auto& lane : copy.lanes()) {
            for (const auto& b : lane->bands())
                b->setReferenceBand(false);
        }
        band->setReferenceBand(true);
    }
    push(copy, LaneAndBandUndo::SetReferenceBand);
}

void LaneAndBandController::setQuantityStandardBand(int32_t frameId, int32_t laneId, int32_t bandId, double quantity)
{
    const LaneFrame* stored = mDocument->laneAndBandManager()->findLaneFrame(frameId);
    if (!stored)
        return;
    LaneFrame copy(*stored);
    Band* band = findBand(copy, laneId, bandId);
    if (!band)
        return;
    band->setQuantity(quantity);
    // The quantity is stored in any case, but only a positive one makes the band a standard: 25
    // marks it, 0 takes the mark away.
    band->setQuantityStandard(quantity > 0.0);
    push(copy, LaneAndBandUndo::SetQuantityStandardBand);
}

void LaneAndBandController::setLabel(int32_t frameId, int32_t laneId, int32_t bandId, const QString& label)
{
    const LaneFrame* stored = mDocument->laneAndBandManager()->findLaneFrame(frameId);
    if (!stored)
        return;
    LaneFrame copy(*stored);
    Band* band = findBand(copy, laneId, bandId);
    const std::wstring text = label.toStdWString();
    // An unchanged label makes no undo step. The null test has to come first, since the comparison
    // uses the band.
    if (!band || band->label() == text)
        return;
    band->setLabel(text);
    push(copy, LaneAndBandUndo::SetBandLabel);
}

int32_t LaneAndBandController::addLaneThrough(const LaneFrame& frame, const FloatPoint& point)
{
    LaneFrame copy(frame);
    // Drawn before the lane exists and returned, so that viewAddLane can select the new lane in
    // the rebuilt item.
    const int32_t laneId = mDocument->laneAndBandManager()->nextLaneId();
    // A refitted outline moves every lane under the bands found so far.
    if (copy.addLaneAt(laneId, point))
        copy.removeAllBands();
    push(copy, LaneAndBandUndo::AddLane);
    return laneId;
}

// Adds one band at a relative position from 0 to 1 along the lane. The limits come from detection,
// or failing that from a fixed height; they are trimmed against the neighbours, and only a band
// that still fits is pushed. False means that nothing was changed.
bool LaneAndBandController::addBandAt(const LaneFrame& frame, int32_t laneId, double position)
{
    const Lane* lane = frame.lane(laneId);
    const ScanImage* image = mDocument->channelImage(0);
    // A position inside an existing band is refused, since two bands must not overlap.
    if (!lane || !image || lane->bandAt(position))
        return false;

    // Detection on a copy of the lane: first with the lane's own settings, then
    // twice as keen.
    double top = 0.0, centre = position, bottom = 0.0;
    bool found = false;
    {
        // Detection fills the probe with bands of its own. Only the one at the clicked position is
        // used, and the lane itself keeps its bands.
        Lane probe(*lane);
        OstrelNative::BandDetector detector(*image->rawImage(), &frame);
        detector.setSensitivityMode(lane->bandDetectionMode());
        detector.setSensitivity(static_cast<int32_t>(lane->bandSensitivity()));
        detector.detectBands(probe, false, false);
        const Band* hit = probe.bandAt(position);
        if (!hit) {
            // Doubled but held to 100: 35 becomes 70, 60 becomes 100. The custom mode is set with
            // it so that this number is the one used.
            const int32_t keener = std::min(2 * detector.sensitivity(), 100);
            detector.setSensitivityMode(OstrelNative::BandDetector::CustomSensitivity);
            detector.setSensitivity(keener);
            detector.detectBands(probe, false, false);
            hit = probe.bandAt(position);
        }
        // The three positions are copied out because the hit belongs to the probe, which ends with
        // this block.
        if (hit) {
            top = hit->position(Band::PointTop);
            centre = hit->position(Band::PointPeak);
            bottom = hit->position(Band::PointBottom);
            found = true;
        }
    }
    if (!found) {
        // Nothing detected there: a band 5 pixels either side of the click.
        const FloatPoint pt = lane->pointAt(position, Lane::CentreLine);
        // The limits stay within the lane: a click 3 pixels below its top gives a band from 0 to 5
        // pixels below the click.
        top = std::max(lane->relativePosition(FloatPoint(pt.x, pt.y - 5.0f)), 0.0);
        bottom = std::min(lane->relativePosition(FloatPoint(pt.x, pt.y + 5.0f)), 1.0);
        centre = position;
    }

    // Keep at least a pixel from the neighbouring bands.
    const Band* above = nullptr;
    const Band* below = nullptr;
    lane->bandsAround(centre, above, below);
    // Positions are fractions of the lane, but the gaps are judged in pixels, so they are turned
    // into y values first.
    const auto yAt = [lane](double t) { return lane->pointAt(t, Lane::CentreLine).y; };
    if (above) {
        const FloatPoint edge = lane->pointAt(above->position(Band::PointBottom), Lane::CentreLine);
        // With the upper neighbour ending at y 100 and the new band starting at 100.4 the gap is
        // 0.4, so the top moves to 101. The centre is taken along if needed, to keep top, centre
        // and bottom in this order.
        if (yAt(top) - edge.y < 1.0f) {
            top = lane->relativePosition(FloatPoint(edge.x, edge.y + 1.0f));
            if (centre < top)
                centre = top;
        }
    }
    if (below) {
        const FloatPoint edge = lane->pointAt(below->position(Band::PointTop), Lane::CentreLine);
        // The same from the other side: a neighbour starting at y 140 and a bottom at 139.5 move
        // the bottom up to 139.
        if (edge.y - yAt(bottom) < 1.0f) {
            bottom = lane->relativePosition(FloatPoint(edge.x, edge.y - 1.0f));
            if (centre > bottom)
                centre = bottom;
        }
    }
    // Trimming may leave too little room: from y 101 to 102.5 is less than 2 pixels, and the band
    // is refused.
    if (yAt(bottom) - yAt(top) < 2.0f)
        return false;

    // The tilt follows the neighbours.
    const double a = above ? above->angle() : 0.0;
    const double pa = above ? above->peakPosition() : 0.0;
    const double b = below ? below->angle() : 0.0;
    const double pb = below ? below->peakPosition() : 1.0;
    // Interpolates between the peaks: angles 2 and 4 at 0.2 and 0.6 give 2.5 at 0.3. A missing
    // neighbour counts as angle 0 at the lane's end. Equal peak positions would divide by zero, so
    // the upper angle is taken then.
    const double angle = pb != pa ? a + (b - a) * (centre - pa) / (pb - pa) : a;

    LaneFrame copy(frame);
    Lane* target = copy.lane(laneId);
    // The id is drawn only now that the band is certain. The band is built on the lane of the
    // copy, not on the one in the original frame.
    Band band(mDocument->laneAndBandManager()->nextBandId(), top, centre, bottom, *target);
    band.setAngle(angle);
    target->addBand(band);
    // The new band still lacks number and standard value; replaceLaneFrame supplies both for this
    // kind of command.
    push(copy, LaneAndBandUndo::AddBand);
    return true;
}

// Scenes ---------------------------------------------------------------------

void LaneAndBandController::attachScene(QGraphicsScene* scene)
{
    // A scene registered twice would show every frame twice.
    if (!scene || scenes().contains(scene))
        return;
    // The guarded pointer becomes null when the scene is destroyed, so a scene that never detached
    // does no harm.
    mScenes.append(QPointer<QGraphicsScene>(scene));
    populateScene(scene);
}

void LaneAndBandController::detachScene(QGraphicsScene* scene)
{
    mScenes.removeAll(QPointer<QGraphicsScene>(scene));
}

// Creates an item for every stored frame without looking for existing ones, so it is meant for a
// scene that shows none yet.
void LaneAndBandController::populateScene(QGraphicsScene* scene)
{
    if (!scene)
        return;
    const LaneAndBandManager* manager = mDocument->laneAndBandManager();
    for (int i = 0; i < manager->laneFrameCount(); ++i) {
        if (GraphicsLaneFrameItem* item = createLaneFrameItem(scene, *manager->laneFrame(i)))
            item->setToolMode(GraphicsLaneFrameItem::None, -1);
    }
}

void LaneAndBandController::refreshItems(const ColorSettings* colors)
{
    for (QGraphicsScene* scene : scenes()) {
        // The frames are picked out first: updating one deletes and makes
        // child items (the band attribute texts) that the scene's list holds.
        QList<GraphicsLaneFrameItem*> frames;
        for (QGraphicsItem* item : scene->items()) {
            if (item->type() == GraphicsLaneFrameItem::Type)
                frames.append(static_cast<GraphicsLaneFrameItem*>(item));
        }
        for (GraphicsLaneFrameItem* frame : frames)
            frame->updateDisplay(colors);
    }
}

// Returns a new list of the scenes that still exist. The loops of this class run over that copy,
// so attaching or detaching meanwhile does not disturb them.
QList<QGraphicsScene*> LaneAndBandController::scenes() const
{
    QList<QGraphicsScene*> live;
    for (const QPointer<QGraphicsScene>& scene : mScenes) {
        if (scene)
            live.append(scene.data());
    }
    return live;
}

// The new item belongs to the scene from addItem on; whoever removes it from the scene must delete
// it. It has no tool mode yet, which the callers set.
GraphicsLaneFrameItem* LaneAndBandController::createLaneFrameItem(QGraphicsScene* scene, const LaneFrame& frame)
{
    if (!scene)
        return nullptr;
    auto* item = new GraphicsLaneFrameItem(frame, mDocument);
    scene->addItem(item);
    const QList<QGraphicsView*> views = scene->views();
    // A single zoom view sets the label sizes and goes on doing so through its signal. With
    // several views none is followed, and the item keeps the zoom it was built with.
    if (views.size() == 1) {
        if (auto* zoomView = qobject_cast<ZoomViewWidget*>(views.first())) {
            connect(zoomView, &ZoomViewWidget::zoomChanged, item, &GraphicsLaneFrameItem::onZoomChanged);
            // The signal reports later changes only, so the present zoom is passed on directly.
            item->onZoomChanged(zoomView->currentZoom());
        }
    } else if (views.isEmpty()) {
        item->onZoomChanged(kOffscreenZoom);
    }
    // Queued: answering a request deletes the item that sent it.
    connect(item, &GraphicsLaneFrameItem::laneFrameModified, this, &LaneAndBandController::viewModifiedLaneFrame,
            Qt::QueuedConnection);
    connect(item, &GraphicsLaneFrameItem::addLane, this, &LaneAndBandController::viewAddLane, Qt::QueuedConnection);
    connect(item, &GraphicsLaneFrameItem::addBand, this, &LaneAndBandController::viewAddBand, Qt::QueuedConnection);
    return item;
}

GraphicsLaneFrameItem* LaneAndBandController::findLaneFrameItem(QGraphicsScene* scene, int32_t frameId)
{
    if (!scene)
        return nullptr;
    for (QGraphicsItem* item : scene->items()) {
        if (item->type() != GraphicsLaneFrameItem::Type)
            continue;
        auto* frameItem = static_cast<GraphicsLaneFrameItem*>(item);
        // Frames are matched by id, not by address: items and manager hold separate copies of a
        // frame.
        if (frameItem->laneFrame().id() == frameId)
            return frameItem;
    }
    return nullptr;
}

// Replaces the item of a frame that the scene already shows. Where there is none, none is made;
// that is the task of showFrameInScenes.
void LaneAndBandController::rebuildLaneFrameItem(QGraphicsScene* scene, const LaneFrame& frame)
{
    GraphicsLaneFrameItem* old = findLaneFrameItem(scene, frame.id());
    if (!old)
        return;
    // Tool mode and selection must be read before the old item is deleted, so that the user's tool
    // survives the rebuild.
    const int mode = old->toolMode();
    int32_t selectedFrame = -1, selectedLane = -1;
    mDocument->laneAndBandManager()->selectedLane(selectedFrame, selectedLane);
    scene->removeItem(old);
    delete old;
    GraphicsLaneFrameItem* item = createLaneFrameItem(scene, frame);
    // The manager knows one selected lane for the whole document. It is restored only if it lies
    // in this frame; otherwise -1 selects none.
    item->setToolMode(mode, selectedFrame == frame.id() ? selectedLane : -1);
}

void LaneAndBandController::showFrameInScenes(const LaneFrame& frame)
{
    for (QGraphicsScene* scene : scenes()) {
        // A scene that already shows the frame is passed over, so calling this again makes no
        // second item.
        if (findLaneFrameItem(scene, frame.id()))
            continue;
        if (GraphicsLaneFrameItem* item = createLaneFrameItem(scene, frame))
            item->setToolMode(GraphicsLaneFrameItem::None, -1);
    }
}

void LaneAndBandController::rebuildFrameInScenes(const LaneFrame& frame)
{
    for (QGraphicsScene* scene : scenes())
        rebuildLaneFrameItem(scene, frame);
}

void LaneAndBandController::removeFrameFromScenes(int32_t frameId)
{
    for (QGraphicsScene* scene : scenes()) {
        if (GraphicsLaneFrameItem* item = findLaneFrameItem(scene, frameId)) {
            // Taken out of the scene first, which gives up the scene's ownership; then it is ours
            // to delete.
            scene->removeItem(item);
            delete item;
        }
        scene->update(scene->sceneRect());
    }
}

bool LaneAndBandController::isLiveItem(const GraphicsLaneFrameItem* item) const
{
    if (!item)
        return false;
    for (QGraphicsScene* scene : scenes()) {
        // Compares addresses and does not look into the given item, because the pointer may belong
        // to one already deleted.
        for (QGraphicsItem* candidate : scene->items()) {
            if (candidate == item)
                return true;
        }
    }
    return false;
}

// Shows the stored state again wherever a sender is still hidden. After a successful push the
// items have been rebuilt and are visible, so this finds nothing to do.
void LaneAndBandController::restoreHiddenItems()
{
    const LaneAndBandManager* manager = mDocument->laneAndBandManager();
    for (QGraphicsScene* scene : scenes()) {
        // Collected before the rebuild, which takes items out of the scene that is being listed.
        QList<GraphicsLaneFrameItem*> hidden;
        for (QGraphicsItem* item : scene->items()) {
            if (item->type() == GraphicsLaneFrameItem::Type && !item->isVisible())
                hidden.append(static_cast<GraphicsLaneFrameItem*>(item));
        }
        for (GraphicsLaneFrameItem* item : hidden) {
            if (const LaneFrame* stored = manager->findLaneFrame(item->laneFrame().id()))
                rebuildLaneFrameItem(scene, *stored);
        }
    }
}

void LaneAndBandController::reportFailure(const QString& operation, const QString& detail)
{
    mDocument->undoStack()->showError(operation, detail);
}

// Undo targets ---------------------------------------------------------------

void LaneAndBandController::insertLaneFrame(LaneFrame& frame)
{
    LaneAndBandManager* manager = mDocument->laneAndBandManager();
    // Recalculated before it is stored, so that manager, items and listeners all get the same
    // finished values. The frame passed in is changed by this.
    manager->recalculateFrame(frame, false);
    manager->mAddLaneFrame(frame);
    showFrameInScenes(frame);
    // Emitted last: a listener that reads the manager or the scenes finds both up to date.
    emit manager->laneFrameModified(frame.id());
}

void LaneAndBandController::removeLaneFrame(const LaneFrame& frame)
{
    LaneAndBandManager* manager = mDocument->laneAndBandManager();
    // The manager goes first, so a scene asking for its frames during the removal no longer finds
    // this one.
    manager->mDeleteLaneFrame(frame.id());
    removeFrameFromScenes(frame.id());
    // The frame no longer exists, so -1 is sent in place of its id.
    emit manager->laneFrameModified(-1);
}

void LaneAndBandController::replaceLaneFrame(LaneFrame& frame, LaneAndBandUndo::ELaneAndBandCommand kind)
{
    LaneAndBandManager* manager = mDocument->laneAndBandManager();
    // Only a change in the number of bands shifts the order that standard values follow. Other
    // kinds keep the frame's numbers and marks as recorded.
    if (kind == LaneAndBandUndo::AddBand || kind == LaneAndBandUndo::DeleteBand) {
        // The standard values follow the new band order.
        OstrelNative::LaneBandCalculations().numberBands(frame);
        const QString marked = StandardLanesString(QString()).displayText(frame);
        const OstrelNative::Standard standard = frame.standard();
        // The frame is marked with its own standard, so markStandardLanes takes the branch that
        // keeps typed labels.
        if (!marked.isEmpty() && standard.isDefined())
            markStandardLanes(marked, standard, frame);
    }
    manager->recalculateFrame(frame, false);
    manager->mUpdateLaneFrame(&frame);
    // Items are replaced, not updated, so pointers to frame items do not outlast this call.
    rebuildFrameInScenes(frame);
    emit manager->laneFrameModified(frame.id());
}

// Takes ownership of the frame sent by the item. While a detection runs, the call posts itself
// again and passes the bare pointer on; ownership is taken only in the call that handles it, so
// the frame is deleted once.
void LaneAndBandController::viewModifiedLaneFrame(LaneFrame* frame, LaneAndBandUndo::ELaneAndBandCommand kind)
{
    if (mDetecting) {
        // Recorded once the running detection has been pushed.
        QMetaObject::invokeMethod(this, "viewModifiedLaneFrame", Qt::QueuedConnection,
                                  Q_ARG(OstrelNative::LaneFrame*, frame),
                                  Q_ARG(LaneAndBandUndo::ELaneAndBandCommand, kind));
        return;
    }
    // Items never send a null frame; ignore one rather than fail.
    const std::unique_ptr<LaneFrame> owned(frame);
    if (owned)
        push(*owned, kind);
    // A push the document refused leaves the sender hidden with its edit.
    restoreHiddenItems();
}

void LaneAndBandController::viewAddLane(GraphicsLaneFrameItem* item, QPointF point)
{
    // Comes before the check on the item, because the item may still be replaced until the request
    // is delivered again.
    if (mDetecting) {
        QMetaObject::invokeMethod(this, "viewAddLane", Qt::QueuedConnection, Q_ARG(GraphicsLaneFrameItem*, item),
                                  Q_ARG(QPointF, point));
        return;
    }
    // The request may have been overtaken by a rebuild that deleted its item.
    if (!isLiveItem(item))
        return;
    const FloatPoint p = keptInImage(mDocument->channelImage(0), point);
    // The id is noted before the push deletes the item.
    const int32_t frameId = item->laneFrame().id();
    // The push rebuilds the items: the sender is gone afterwards.
    const int32_t laneId = addLaneThrough(item->laneFrame(), p);
    // The lane is selected in the first scene only; the item there is a new one and has to be
    // looked up by the frame's id.
    const QList<QGraphicsScene*> live = scenes();
    if (!live.isEmpty()) {
        if (GraphicsLaneFrameItem* rebuilt = findLaneFrameItem(live.first(), frameId))
            rebuilt->selectLane(laneId);
    }
    restoreHiddenItems();
}

void LaneAndBandController::viewAddBand(GraphicsLaneFrameItem* item, int laneId, double position)
{
    if (mDetecting) {
        QMetaObject::invokeMethod(this, "viewAddBand", Qt::QueuedConnection, Q_ARG(GraphicsLaneFrameItem*, item),
                                  Q_ARG(int, laneId), Q_ARG(double, position));
        return;
    }
    // Requests arrive queued, so an earlier one may have rebuilt the items by now. This test has
    // to precede every use of the pointer.
    if (!isLiveItem(item))
        return;
    bool added = false;
    try {
        // The position is limited to the lane here, as addBandAt expects a value from 0 to 1.
        added = addBandAt(item->laneFrame(), laneId, std::clamp(position, 0.0, 1.0));
    } catch (const OstrelNative::Exception& e) {
        reportFailure(LaneAndBandUndo::commandText(LaneAndBandUndo::AddBand), e.message());
    }
    // Nothing was pushed, so nothing replaced the sender and it must be made usable again. It is
    // looked up once more before the pointer is used.
    if (!added && isLiveItem(item)) {
        item->setEnabled(true);
        item->setVisible(true);
    }
    restoreHiddenItems();
}
