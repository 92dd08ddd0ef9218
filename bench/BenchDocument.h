// Set-up shared by the benchmarks that work on whole documents: one offscreen
// application per program, and a synthetic gel document whose lane frame
// holds evenly spaced bands.
#pragma once

#include "controllers/LaneAndBandController.h"
#include "document/LaneAndBandManager.h"
#include "document/LaneAndBandUndo.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"

#include "model/Band.h"
#include "model/LaneFrame.h"

#include "SyntheticGel.h"

#include <QApplication>

#include <memory>

namespace LumistoBench {

inline QApplication& application()
{
    static int argc = 1;
    static char name[] = "lumisto_bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

// A document of the synthetic gel `options` describes, `widthMm` x `heightMm`
// in size, with one frame of `lanes` manual lanes of `bandsPerLane` bands each.
inline std::unique_ptr<ScanDataItem> makeGelDocument(const LumistoTest::SyntheticGelOptions& options, float widthMm,
                                                     float heightMm, int lanes, int bandsPerLane)
{
    auto document = std::make_unique<ScanDataItem>(QStringLiteral("bench"));
    LumistoTest::SyntheticGel gel = LumistoTest::makeSyntheticGel(options);
    ScanImage* image = ScanImage::newScanImage(options.width, options.height, 65535, false);
    image->setRawImage(gel.image.release());
    image->setSizeMm(widthMm, heightMm);
    document->addChannel(image);

    LaneAndBandManager* manager = document->laneAndBandManager();
    const int32_t frameId = document->laneAndBandController()->createLanesManually(lanes, 0.1f);
    if (bandsPerLane <= 0)
        return document;
    auto* copy = new OstrelNative::LaneFrame(*manager->findLaneFrame(frameId));
    for (auto& lane : copy->lanes()) {
        for (int b = 0; b < bandsPerLane; ++b) {
            const double peak = (b + 1.0) / (bandsPerLane + 1.0);
            lane->addBand(OstrelNative::Band(manager->nextBandId(), peak - 0.01, peak, peak + 0.01, *lane));
        }
    }
    document->laneAndBandController()->viewModifiedLaneFrame(copy, LaneAndBandUndo::AddBand);
    return document;
}

} // namespace LumistoBench
