// The volume table of the report, with the display texts of the Analysis
// Table, one line per volume.
#pragma once

#include "output/ReportElementIF.h"

class ReportMaker;

class RE_VolumeData : public ReportElementIF
{
public:
    explicit RE_VolumeData(ReportMaker* report);
    ~RE_VolumeData() override;

    void render(QTextCursor& cursor, ProgressDialog* progress) override;

private:
    ReportMaker* mReport;
};
