// The render parameters of the report's gel image when a protocol run made
// the report: channel 0 with the automatic display range, the protocol's
// colormap, and the overlays the report options ask for.
#pragma once

#include "output/ImageParamHelper.h"

class ProtocolSettings;
class ScanDataItem;

class ProtImageParamHelper : public ImageParamHelper
{
public:
    ProtImageParamHelper(ScanDataItem* document, ProtocolSettings* protocol);
    ~ProtImageParamHelper() override;

    OstrelNative::RawImage* image() const override;
    OstrelNative::ImageTransform imageTransform() const override;
    OstrelNative::ImageColormap imageColormap() const override;
    // Read from the stored report options at each call.
    bool showAnnotations() const override;
    bool showLanesAndBands() const override;

private:
    ScanDataItem* mDocument;
    ProtocolSettings* mProtocol;
};
