/*
 * Ends the page after a new block at the end of the current frame. The option is asked for at each
 * render, so its value when the document is written decides.
 */
#include "output/ReportElement_PageBreak.h"

#include "output/ReportMaker.h"

#include <QTextCursor>
#include <QTextFrame>

ReportElement_PageBreak::ReportElement_PageBreak(ReportMaker* report) : mReport(report) {}

ReportElement_PageBreak::~ReportElement_PageBreak() = default;

void ReportElement_PageBreak::render(QTextCursor& cursor, ProgressDialog*)
{
    if (!mReport->settings().showOneLanePerPage)
        return;
    cursor.setPosition(cursor.currentFrame()->lastPosition());
    cursor.insertBlock();
    QTextBlockFormat format = cursor.blockFormat();
    format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysAfter);
    cursor.setBlockFormat(format);
}
