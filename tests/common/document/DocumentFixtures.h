// Helpers of the document tests: a document on a synthetic gel, and a text
// picture of a lane frame and of a manager's whole state, so tests can compare
// states before and after an edit, an undo and a redo.
#pragma once

#include "document/LaneAndBandManager.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"

#include "model/LaneFrame.h"

#include "SyntheticGel.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace LumistoTest {

// A document whose channel 0 is the synthetic gel, with a physical size.
inline std::unique_ptr<ScanDataItem> documentOnGel(const SyntheticGelOptions& options, float widthMm = 120.0f,
                                                   float heightMm = 90.0f)
{
    auto document = std::make_unique<ScanDataItem>("gel");
    SyntheticGel gel = makeSyntheticGel(options);
    // The size has to match the gel's, which is made from the same options, because the gel's
    // pixels are attached to this image in the next line.
    ScanImage* image = ScanImage::newScanImage(options.width, options.height, 65535, false);
    // release() ends the gel's ownership, so the pixels are not freed with the local gel when the
    // function returns.
    image->setRawImage(gel.image.release());
    image->setSizeMm(widthMm, heightMm);
    document->addChannel(image);
    return document;
}

// 800 x 600 pixels of 0.2 mm: six lanes of 60 pixels, 90 apart, six bands each.
inline std::unique_ptr<ScanDataItem> documentOnSixLaneGel()
{
    SyntheticGelOptions options;
    options.laneCount = 6;
    // A fixed seed keeps the gel the same from call to call.
    options.seed = 3;
    // Width and height are the options' defaults: 160 / 800 and 120 / 600 both give 0.2 mm, so the
    // pixels are square.
    return documentOnGel(options, 160.0f, 120.0f);
}

// Positions are printed with 17 significant digits, which tells apart any two different doubles.
// With the default six, 0.30000000000000004 would read as 0.3 and a small drift after an undo
// would go unseen.
inline QString describe(const OstrelNative::Lane& lane)
{
    QStringList parts;
    // arg() fills the lowest numbered marker still left, so the calls must stay in the order of
    // the numbers.
    parts << QString(" lane %1 w %2 t %3 b %4 std %5 mode %6 sens %7 bg %8 '%9'")
                 .arg(lane.id())
                 .arg(lane.width())
                 .arg(lane.topPosition(), 0, 'g', 17)
                 .arg(lane.bottomPosition(), 0, 'g', 17)
                 .arg(lane.isStandardLane())
                 .arg(lane.bandDetectionMode())
                 .arg(lane.bandSensitivity())
                 .arg(lane.backgroundSubtraction())
                 .arg(QString::fromStdWString(lane.label()));
    for (const auto& band : lane.bands()) {
        parts << QString("  band %1 %2 %3 %4 a %5 '%6' std %7 ref %8 qs %9 q %10")
                     .arg(band->id())
                     .arg(band->topPosition(), 0, 'g', 17)
                     .arg(band->peakPosition(), 0, 'g', 17)
                     .arg(band->bottomPosition(), 0, 'g', 17)
                     .arg(band->angle())
                     .arg(QString::fromStdWString(band->label()))
                     .arg(band->isStandardBand())
                     .arg(band->isReferenceBand())
                     .arg(band->isQuantityStandard())
                     .arg(band->quantity());
    }
    return parts.join('\n');
}

// The frame's own line and its corners come first, then the lanes with their bands through the
// overload above. The standard is reduced to its name and number of values, so a change of a value
// alone does not show.
inline QString describe(const OstrelNative::LaneFrame& frame)
{
    QStringList parts;
    auto p = [](const OstrelNative::FloatPoint& q) { return QString("(%1,%2)").arg(q.x).arg(q.y); };
    parts << QString("frame %1 flags %2 gap %3 std '%4' %5 method %6")
                 .arg(frame.id())
                 .arg(frame.flags())
                 .arg(frame.laneGap())
                 .arg(QString::fromStdWString(frame.standard().name()))
                 .arg(frame.standard().values().size())
                 .arg(frame.regressionMethod());
    parts << p(frame.topLeft()) + p(frame.topRight()) + p(frame.bottomLeft()) + p(frame.bottomRight());
    for (const auto& lane : frame.lanes())
        parts << describe(*lane);
    return parts.join('\n');
}

// Frames are written in the manager's order, so a changed order counts as a difference too.
inline QString describe(const LaneAndBandManager& manager)
{
    QStringList parts;
    // Start values for ids that selectedLane() fills in through its references.
    int32_t frameId = -1, laneId = -1;
    manager.selectedLane(frameId, laneId);
    parts << QString("quantity %1 %2 %3 selected %4 %5")
                 .arg(manager.quantityMethod())
                 .arg(manager.quantityThroughOrigin())
                 .arg(manager.quantityUnits())
                 .arg(frameId)
                 .arg(laneId);
    for (int i = 0; i < manager.laneFrameCount(); ++i)
        parts << describe(*manager.laneFrame(i));
    return parts.join('\n');
}

} // namespace LumistoTest
