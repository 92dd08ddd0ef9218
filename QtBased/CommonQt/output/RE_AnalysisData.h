// The lane and band section: for each lane the report shows, a heading, the
// lane's profile picture, its band table and its analysis settings, with a
// page of its own when the options ask for one lane per page.
#pragma once

#include "output/ReportElementIF.h"

#include <QList>

class RE_LaneProfile;
class ReportMaker;

class RE_AnalysisData : public ReportElementIF
{
public:
    // forPrint: the element of the print list (smaller profile pictures).
    RE_AnalysisData(ReportMaker* report, bool forPrint);
    ~RE_AnalysisData() override;

    void render(QTextCursor& cursor, ProgressDialog* progress) override;

private:
    ReportMaker* mReport;
    bool mForPrint;
    // Kept until the section goes: the documents hold their pictures by name.
    QList<RE_LaneProfile*> mProfiles;
};
