// The render parameters of the report's gel image when the user asked for the
// report from a document window: the image as that window shows it, with the
// overlays the report options ask for, as they were when the report was made.
#pragma once

#include "output/DocImageParamHelper.h"
#include "settings/ReportSettings.h"

class ReportImageParamHelper : public DocImageParamHelper
{
public:
    explicit ReportImageParamHelper(DocumentWindow* documentWindow);
    ~ReportImageParamHelper() override;

    bool showAnnotations() const override;
    bool showLanesAndBands() const override;
    bool showVolumes() const override;

private:
    ReportSettings mSettings;
};
