#include "output/RE_VolumeData.h"

#include "document/ScanDataItem.h"
#include "output/ReportElement_NumberTable.h"
#include "output/ReportElement_Text.h"
#include "output/ReportMaker.h"
#include "output/VolumeExport.h"

#include <QCoreApplication>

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
    QList<int> columns;
    for (const QVariant& column : mReport->settings().shownVolumeColumns())
        columns.append(column.toInt());
    ReportElement_NumberTable(exporter.table(columns)).render(cursor, progress);
}
