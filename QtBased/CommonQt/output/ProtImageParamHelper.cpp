/*
 * Answers a renderer's questions from three sources: the document for the picture, the protocol
 * for its colours and the stored report options for the overlays. The object keeps no copies of
 * these, so an answer follows the state at the time of the call.
 */
#include "output/ProtImageParamHelper.h"

#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "image/RawImage.h"
#include "protocols/ProtocolSettings.h"
#include "settings/FKSettings.h"
#include "settings/ReportSettings.h"

namespace {

ReportSettings storedReportSettings()
{
    ReportSettings settings;
    settings.load(FKSettings());
    return settings;
}

} // namespace

ProtImageParamHelper::ProtImageParamHelper(ScanDataItem* document, ProtocolSettings* protocol)
    : mDocument(document), mProtocol(protocol)
{
}

ProtImageParamHelper::~ProtImageParamHelper() = default;

OstrelNative::RawImage* ProtImageParamHelper::image() const
{
    // A missing document, channel or raw image ends in null, which imageTransform() tests for
    // before it dereferences the image.
    const ScanImage* channel = mDocument ? mDocument->channelImage(0) : nullptr;
    return channel ? channel->rawImage() : nullptr;
}

OstrelNative::ImageTransform ProtImageParamHelper::imageTransform() const
{
    const OstrelNative::RawImage* raw = image();
    if (!raw)
        return ImageParamHelper::imageTransform();
    return OstrelNative::ImageTransform(*raw);
}

OstrelNative::ImageColormap ProtImageParamHelper::imageColormap() const
{
    // Without a protocol there is no colour name to look up, so the base class decides.
    if (!mProtocol)
        return ImageParamHelper::imageColormap();
    return OstrelNative::makeStandardColormapByName(mProtocol->colorString().toStdString());
}

bool ProtImageParamHelper::showAnnotations() const
{
    return storedReportSettings().showAnnotations;
}

bool ProtImageParamHelper::showLanesAndBands() const
{
    return storedReportSettings().showLanesBands;
}
