// The analysis settings of one lane: band detection, lane background and the
// molecular-weight regression.
#pragma once

#include "output/ReportElementIF.h"

class ReportMaker;

namespace OstrelNative {
class Lane;
class LaneFrame;
}

class RE_LaneAnalysisSettings : public ReportElementIF
{
public:
    RE_LaneAnalysisSettings(ReportMaker* report, const OstrelNative::LaneFrame* frame, const OstrelNative::Lane* lane);
    ~RE_LaneAnalysisSettings() override;

    void render(QTextCursor& cursor, ProgressDialog* progress) override;

private:
    ReportMaker* mReport;
    const OstrelNative::LaneFrame* mFrame;
    const OstrelNative::Lane* mLane;
};
