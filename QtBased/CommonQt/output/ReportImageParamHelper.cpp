/*
 * Loads the report options once, at construction, and answers the three overlay questions from
 * that copy; options saved later do not change a helper that already exists.
 */
#include "output/ReportImageParamHelper.h"

#include "settings/FKSettings.h"

ReportImageParamHelper::ReportImageParamHelper(DocumentWindow* documentWindow)
    : DocImageParamHelper(documentWindow)
{
    mSettings.load(FKSettings());
}

ReportImageParamHelper::~ReportImageParamHelper() = default;

bool ReportImageParamHelper::showAnnotations() const
{
    return mSettings.showAnnotations;
}

bool ReportImageParamHelper::showLanesAndBands() const
{
    return mSettings.showLanesBands;
}

bool ReportImageParamHelper::showVolumes() const
{
    return mSettings.showVolumes;
}
