// The start of a page when each lane of the report gets its own page: a block
// that breaks pages as the layout decides. Writes nothing otherwise.
#pragma once

#include "output/ReportElementIF.h"

class ReportMaker;

class ReportElement_PageStart : public ReportElementIF
{
public:
    explicit ReportElement_PageStart(ReportMaker* report);
    ~ReportElement_PageStart() override;

    void render(QTextCursor& cursor, ProgressDialog* progress) override;

private:
    ReportMaker* mReport;
};
