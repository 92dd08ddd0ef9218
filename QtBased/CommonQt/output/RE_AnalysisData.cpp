/*
 * Writes the lane and band part of a report at the cursor it is given. Options, document and
 * progress count come from the ReportMaker, LaneBandExport supplies the table lines, and small
 * elements made on the spot write headings, tables, settings and page changes. A nested loop walks
 * the lane frames and their lanes, and the pieces of a lane go out in a fixed order. Only the
 * profile elements outlive the call, held by the section until it is destroyed.
 */
#include "output/RE_AnalysisData.h"

#include "document/LaneAndBandManager.h"
#include "document/ScanDataItem.h"
#include "document/StandardLanesString.h"
#include "model/Lane.h"
#include "model/LaneFrame.h"
#include "output/LaneBandExport.h"
#include "output/RE_LaneAnalysisSettings.h"
#include "output/RE_LaneProfile.h"
#include "output/ReportElement_NumberTable.h"
#include "output/ReportElement_PageBreak.h"
#include "output/ReportElement_PageStart.h"
#include "output/ReportElement_Text.h"
#include "output/ReportMaker.h"
#include "widgets/ProgressDialog.h"

#include <QCoreApplication>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("RE_AnalysisData", text);
}

const int kBandColumnCount = 9;

} // namespace

RE_AnalysisData::RE_AnalysisData(ReportMaker* report, bool forPrint) : mReport(report), mForPrint(forPrint)
{
    setSectionId(5);
}

RE_AnalysisData::~RE_AnalysisData()
{
    // render() appends on each call, so a second run adds to the list and no profile is freed
    // before this point.
    qDeleteAll(mProfiles);
}

void RE_AnalysisData::render(QTextCursor& cursor, ProgressDialog* progress)
{
    const ReportSettings& settings = mReport->settings();
    ScanDataItem* document = mReport->document();
    LaneAndBandManager* manager = document->laneAndBandManager();
    if (!settings.showAnalysisTable || !manager || !document->hasLaneFrames())
        return;

    ReportElement_PageStart pageStart(mReport);
    ReportElement_PageBreak pageBreak(mReport);
    pageStart.render(cursor, progress);
    ReportElement_Text(tr("\nLane And Band Analysis"), 12, true, false).render(cursor, progress);

    LaneBandExport exporter(QString(), false, manager);
    QList<int> columns;
    for (const QVariant& column : settings.shownBandColumns())
        columns.append(column.toInt());
    // With all nine columns hidden the band table is left out, while headings, profiles and
    // settings can still appear.
    const bool anyColumn = settings.notShownBandColumns.size() < kBandColumnCount;

    for (int index = 0; index < manager->laneFrameCount(); ++index) {
        const OstrelNative::LaneFrame* frame = manager->laneFrame(index);
        if (!frame)
            continue;
        const int laneCount = static_cast<int>(frame->lanes().size());
        const QList<int> chosen = StandardLanesString(settings.laneTables).laneNumbers(laneCount);
        // The last ordinal expected in this frame: with 12 lanes and 3 of them chosen, the third
        // shown lane gets no page break after it.
        const int shownCount = settings.showAllLaneTables ? laneCount : chosen.size();
        // Counts shown lanes, not lane numbers, from 1 in each frame: if lanes 2 and 5 are chosen
        // they are 1 and 2, so lane 2 has a page break after it and lane 5 a page start before it.
        int ordinal = 1;
        for (const auto& lane : frame->lanes()) {
            const bool shown = settings.showAllLaneTables || chosen.contains(lane->number());
            if (shown) {
                if (ordinal > 1)
                    pageStart.render(cursor, progress);
                QString heading = (settings.showOneLanePerPage ? tr("Lane %1") : tr("\nLane %1")).arg(lane->number());
                const QString label = QString::fromStdWString(lane->label());
                // Each part is filled in by itself and then appended, so a label that contains %1
                // is not taken for a place marker. Lane 3 labelled Ctl gives "Lane 3 - Ctl".
                if (!label.isEmpty())
                    heading += QStringLiteral(" - %1").arg(label);
                const QString standardName = QString::fromStdWString(frame->standard().name());
                if (lane->isStandardLane() && !standardName.isEmpty())
                    heading += QStringLiteral(" - %1").arg(standardName);
                ReportElement_Text(heading + QLatin1Char('\n'), 10, true, false).render(cursor, progress);

                if (settings.showAnalysisTable && settings.showLaneProfile) {
                    auto* profile = new RE_LaneProfile(mReport, frame->id(), lane->id(), mForPrint);
                    profile->render(cursor, progress);
                    mProfiles.append(profile);
                    ReportElement_Text(QStringLiteral("\n"), 10, true, false).render(cursor, progress);
                }
                if (anyColumn) {
                    const QStringList lines = exporter.laneTable(frame->id(), lane->id(), columns, true);
                    ReportElement_NumberTable(lines).render(cursor, progress);
                }
                if (settings.showLaneAnalysisSettings)
                    RE_LaneAnalysisSettings(mReport, frame, lane.get()).render(cursor, progress);
                if (ordinal != shownCount)
                    pageBreak.render(cursor, progress);
                ++ordinal;
            }
            // Outside the test for shown lanes: hidden lanes advance the bar too, which matches
            // ReportDialog::printReportPDF, where they count towards the step size.
            if (progress) {
                progress->setText(tr("Adding lane %1").arg(lane->number()).toStdWString());
                mReport->setProgressValue(mReport->progressValue() + mReport->progressIncrement());
                progress->setProgress(mReport->progressValue());
            }
        }
    }
}
