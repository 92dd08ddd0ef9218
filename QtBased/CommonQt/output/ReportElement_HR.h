// A horizontal rule across the report, with the paragraph after it unindented.
#pragma once

#include "output/ReportElementIF.h"

class ReportElement_HR : public ReportElementIF
{
public:
    ReportElement_HR();
    ~ReportElement_HR() override;

    void render(QTextCursor& cursor, ProgressDialog* progress) override;
};
