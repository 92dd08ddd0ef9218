// A page break when each lane of the report gets its own page; writes nothing
// otherwise. Every later block copies the format of the block before it, so a
// page start must follow before more content, or each block would break too.
#pragma once

#include "output/ReportElementIF.h"

class ReportMaker;

class ReportElement_PageBreak : public ReportElementIF
{
public:
    explicit ReportElement_PageBreak(ReportMaker* report);
    ~ReportElement_PageBreak() override;

    void render(QTextCursor& cursor, ProgressDialog* progress) override;

private:
    ReportMaker* mReport;
};
