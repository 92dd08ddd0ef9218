#include "output/RE_VolumeData.h"

#include "document/ScanDataItem.h"
#include "output/PageTableFit.h"
#include "output/ReportElement_NumberTable.h"
#include "output/ReportElement_Text.h"
#include "output/ReportMaker.h"
#include "output/VolumeExport.h"

#include <QCoreApplication>
#include <QTextCursor>
#include <QTextDocument>

RE_VolumeData::RE_VolumeData(ReportMaker* report) : mReport(report)
{
    setSectionId(8);
}

RE_VolumeData::~RE_VolumeData() = default;

void RE_VolumeData::render(QTextCursor& cursor, ProgressDialog* progress)
{
    ScanDataItem* document = mReport->document();
    if (!mReport->settings().showVolumeTable || !document->hasVolumes() || !document->volumeManager())
        return;
    ReportElement_Text(QCoreApplication::translate("RE_VolumeData", "\nVolume Analysis\n"), 12, true, false)
        .render(cursor, progress);

    // One line per volume for the report, whatever the Analysis Table shows;
    // the stored orientation stays as the user left it.
    VolumeExport exporter(QString(), document->volumeManager());
    exporter.setRawValues(false);
    exporter.setVolumeRows(true);
    QList<int> shown;
    for (const QVariant& column : mReport->settings().shownVolumeColumns())
        shown.append(column.toInt());
    const QStringList lines = exporter.table(shown);
    // A wide table is fitted to the printed page: a smaller font, else its
    // columns over several tables, so no number is split across lines.
    const QList<QStringList> rows = ReportElement_NumberTable::splitLines(lines);
    const QFont font = cursor.document() ? cursor.document()->defaultFont() : QFont();
    const PageTableFit fit = fitTableToPage(rows, font, mReport->printer());
    for (const QList<int>& columns : fit.columnGroups) {
        ReportElement_NumberTable table(fit.columnGroups.size() > 1 ? tableColumns(rows, columns) : rows);
        table.setPointSize(fit.pointSize);
        table.render(cursor, progress);
    }
}
