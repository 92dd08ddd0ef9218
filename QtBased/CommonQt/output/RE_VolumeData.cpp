#include "output/RE_VolumeData.h"

#include "document/ScanDataItem.h"
#include "output/PageTableFit.h"
#include "output/ReportElement_NumberTable.h"
#include "output/ReportElement_Text.h"
#include "output/ReportMaker.h"
#include "output/VolumeExport.h"
#include "settings/FKSettings.h"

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

    QStringList lines;
    {
        // The export reads the layout from the store: one line per volume for
        // the report, whatever the Analysis Table shows, put back afterwards.
        const bool orientation = FKSettings().volumeTableOrientation();
        FKSettings().setVolumeTableOrientation(true);
        VolumeExport exporter(QString(), document->volumeManager());
        exporter.setRawValues(false);
        QList<int> columns;
        for (const QVariant& column : mReport->settings().shownVolumeColumns())
            columns.append(column.toInt());
        lines = exporter.table(columns);
        FKSettings().setVolumeTableOrientation(orientation);
    }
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
