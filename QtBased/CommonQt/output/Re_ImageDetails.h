// The report's acquisition and image information tables.
#pragma once

#include "output/ReportElementIF.h"

class ReportMaker;

class Re_ImageDetails : public ReportElementIF
{
public:
    explicit Re_ImageDetails(ReportMaker* report);
    ~Re_ImageDetails() override;

    void render(QTextCursor& cursor, ProgressDialog* progress) override;

private:
    ReportMaker* mReport;
};
