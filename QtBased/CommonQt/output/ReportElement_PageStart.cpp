/*
 * Opens a block at the end of the current frame and sets its page break policy back to automatic,
 * since a new block takes over the policy of the break block before it.
 */
#include "output/ReportElement_PageStart.h"

#include "output/ReportMaker.h"

#include <QTextCursor>
#include <QTextFrame>

ReportElement_PageStart::ReportElement_PageStart(ReportMaker* report) : mReport(report) {}

ReportElement_PageStart::~ReportElement_PageStart() = default;

void ReportElement_PageStart::render(QTextCursor& cursor, ProgressDialog*)
{
    if (!mReport->settings().showOneLanePerPage)
        return;
    cursor.setPosition(cursor.currentFrame()->lastPosition());
    cursor.insertBlock();
    QTextBlockFormat format = cursor.blockFormat();
    format.setPageBreakPolicy(QTextFormat::PageBreak_Auto);
    cursor.setBlockFormat(format);
}
