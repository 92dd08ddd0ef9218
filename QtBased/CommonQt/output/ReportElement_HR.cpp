#include "output/ReportElement_HR.h"

#include "output/ReportElement_Html.h"

ReportElement_HR::ReportElement_HR() = default;
ReportElement_HR::~ReportElement_HR() = default;

void ReportElement_HR::render(QTextCursor& cursor, ProgressDialog* progress)
{
    // Closes the current paragraph, draws the rule and opens a paragraph without margins.
    ReportElement_Html rule(QStringLiteral(
        "</p><hr><p style=\"margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px;\">"));
    rule.render(cursor, progress);
}
