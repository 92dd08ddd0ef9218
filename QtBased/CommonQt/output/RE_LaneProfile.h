// The profile picture of one lane in the lane and band section; a new picture
// each time it is written, larger for the preview than for print.
#pragma once

#include "output/ReportElementIF.h"

#include <cstdint>
#include <memory>

class ReportElement_ImageFmt;
class ReportMaker;

class RE_LaneProfile : public ReportElementIF
{
public:
    RE_LaneProfile(ReportMaker* report, int32_t frameId, int32_t laneId, bool forPrint);
    ~RE_LaneProfile() override;

    void render(QTextCursor& cursor, ProgressDialog* progress) override;

    // Null until written.
    ReportElement_ImageFmt* imageElement() const { return mImage.get(); }

private:
    ReportMaker* mReport;
    int32_t mFrameId;
    int32_t mLaneId;
    bool mForPrint;
    std::unique_ptr<ReportElement_ImageFmt> mImage;
};
