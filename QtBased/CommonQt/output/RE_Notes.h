// The document's notes (its description), as plain text.
#pragma once

#include "output/ReportElementIF.h"

class ReportMaker;

class RE_Notes : public ReportElementIF
{
public:
    explicit RE_Notes(ReportMaker* report);
    ~RE_Notes() override;

    void render(QTextCursor& cursor, ProgressDialog* progress) override;

private:
    ReportMaker* mReport;
};
