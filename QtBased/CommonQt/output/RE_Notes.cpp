/*
 * Writes a heading and below it the document's description; nothing, heading included, appears
 * when the notes option is off or the description is empty.
 */
#include "output/RE_Notes.h"

#include "document/ScanDataItem.h"
#include "output/ReportElement_Text.h"
#include "output/ReportMaker.h"

#include <QCoreApplication>

RE_Notes::RE_Notes(ReportMaker* report) : mReport(report)
{
    setSectionId(4);
}

RE_Notes::~RE_Notes() = default;

void RE_Notes::render(QTextCursor& cursor, ProgressDialog* progress)
{
    const QString description = mReport->document()->description();
    if (!mReport->settings().showNotes || description.isEmpty())
        return;
    ReportElement_Text(QCoreApplication::translate("RE_Notes", "Notes\n"), 12, true, false).render(cursor, progress);
    ReportElement_Text(QStringLiteral("%1\n\n").arg(description), 10, false, false).render(cursor, progress);
}
