// The summaries of the analyses made on the document: detection, molecular
// weights, quantities and volumes.
#pragma once

#include "output/ReportElementIF.h"

class ReportMaker;

class RE_AnalysisSettings : public ReportElementIF
{
public:
    explicit RE_AnalysisSettings(ReportMaker* report);
    ~RE_AnalysisSettings() override;

    void render(QTextCursor& cursor, ProgressDialog* progress) override;

private:
    ReportMaker* mReport;
};
