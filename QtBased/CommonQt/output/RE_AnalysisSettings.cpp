/*
 * Lists the document's analysis summaries as a table of name and text. The texts come ready-made
 * from ScanDataItem, and an empty one means no row; with no rows at all a single sentence takes
 * the table's place under the same heading.
 */
#include "output/RE_AnalysisSettings.h"

#include "document/ScanDataItem.h"
#include "output/ReportElement_Table.h"
#include "output/ReportElement_Text.h"
#include "output/ReportMaker.h"

#include <QCoreApplication>

namespace {

// The class declares no Q_OBJECT, so the translation context is spelled out; renaming it would
// lose the texts translated under it.
QString tr(const char* text)
{
    return QCoreApplication::translate("RE_AnalysisSettings", text);
}

} // namespace

RE_AnalysisSettings::RE_AnalysisSettings(ReportMaker* report) : mReport(report)
{
    setSectionId(2);
}

RE_AnalysisSettings::~RE_AnalysisSettings() = default;

void RE_AnalysisSettings::render(QTextCursor& cursor, ProgressDialog* progress)
{
    if (!mReport->settings().showAnalysisSettings)
        return;
    ScanDataItem* document = mReport->document();
    ReportElement_Text(tr("Analysis Settings\n"), 12, true, false).render(cursor, progress);
    // Cells are kept whole, commas included.
    QList<QStringList> rows;
    const QString detection = document->laneDetectionSummary();
    // The molecular weight and quantity rows depend on lane detection: without a detection summary
    // they are not even asked for, while the volume row below stands on its own.
    if (!detection.isEmpty()) {
        rows.append({tr("Detection"), detection});
        const QString molecularWeight = document->mwAnalysisSummary();
        if (!molecularWeight.isEmpty())
            rows.append({tr("Mol. Weight Analysis"), molecularWeight});
        const QString quantity = document->quantityAnalysisSummary();
        if (!quantity.isEmpty())
            rows.append({tr("Quantity Analysis"), quantity});
    }
    const QString volume = document->volumeAnalysisSummary();
    if (!volume.isEmpty())
        rows.append({tr("Volume Analysis"), volume});
    if (rows.isEmpty())
        ReportElement_Text(tr("No analysis performed"), 10, false, false).render(cursor, progress);
    else
        ReportElement_Table(rows).render(cursor, progress);
}
