/*
 * Writes one lane's settings as rows of name and text, built from two document summaries looked up
 * by lane id and from the regression held by the lane itself. Empty texts leave no row, and with
 * no rows at all N/A is written instead. The lane is a borrowed pointer and must stay alive until
 * render() has returned.
 */
#include "output/RE_LaneAnalysisSettings.h"

#include "document/ScanDataItem.h"
#include "model/Lane.h"
#include "output/ReportElement_Table.h"
#include "output/ReportElement_Text.h"
#include "output/ReportMaker.h"

#include <QCoreApplication>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("RE_LaneAnalysisSettings", text);
}

} // namespace

RE_LaneAnalysisSettings::RE_LaneAnalysisSettings(ReportMaker* report, const OstrelNative::LaneFrame* frame,
                                                 const OstrelNative::Lane* lane)
    : mReport(report), mFrame(frame), mLane(lane)
{
    setSectionId(7);
}

RE_LaneAnalysisSettings::~RE_LaneAnalysisSettings() = default;

void RE_LaneAnalysisSettings::render(QTextCursor& cursor, ProgressDialog* progress)
{
    ScanDataItem* document = mReport->document();
    QList<QStringList> rows;
    const QString bands = document->bandDetectionSummary(mLane->id());
    if (!bands.isEmpty())
        rows.append({tr("Band Detection"), bands});
    const QString background = document->laneBackgroundSummary(mLane->id());
    if (!background.isEmpty())
        rows.append({tr("Lane Background"), background});
    QString equation = QString::fromStdString(mLane->mwRegressionEquation());
    if (!equation.isEmpty()) {
        // R squared joins the equation's cell on a new line instead of getting its own row, so it
        // appears only together with an equation.
        const QString rSquared = QString::fromStdString(mLane->mwRSquaredText());
        if (!rSquared.isEmpty())
            equation += tr("\nR-squared value: R^2 = %1").arg(rSquared);
        rows.append({tr("Regression Equation"), equation});
    }
    if (rows.isEmpty())
        ReportElement_Text(tr("N/A"), 10, false, false).render(cursor, progress);
    else
        ReportElement_Table(rows).render(cursor, progress);
}
