/*
 * Has LPWidget draw one lane's profile at a fixed size and writes it through an image element,
 * which stays a member after render() so that imageElement() can return it.
 */
#include "output/RE_LaneProfile.h"

#include "output/ReportElement_ImageFmt.h"
#include "output/ReportMaker.h"
#include "results/LPWidget.h"

#include <QPixmap>
#include <QTextImageFormat>

#include <memory>

RE_LaneProfile::RE_LaneProfile(ReportMaker* report, int32_t frameId, int32_t laneId, bool forPrint)
    : mReport(report), mFrameId(frameId), mLaneId(laneId), mForPrint(forPrint)
{
    setSectionId(6);
}

RE_LaneProfile::~RE_LaneProfile() = default;

void RE_LaneProfile::render(QTextCursor& cursor, ProgressDialog* progress)
{
    if (!mReport->settings().showLaneProfile)
        return;
    mImage.reset();
    // Print draws at 1.5 times the shown size, 792 by 330 pixels in a space of 528 by 220, which
    // gives finer detail; the preview is one to one.
    const QSize pixels = mForPrint ? QSize(792, 330) : QSize(640, 384);
    const QSize shown = mForPrint ? QSize(528, 220) : QSize(640, 384);
    const QString name = (mForPrint ? QStringLiteral("ImgReport_PrintProfile_%1")
                                    : QStringLiteral("ImgReport_PreviewProfile_%1"))
                             .arg(mLaneId);
    std::unique_ptr<QPixmap> picture(
        LPWidget::renderProfilePixmap(mReport->mainWindow(), mReport->document(), mFrameId, mLaneId, pixels));
    QTextImageFormat format;
    format.setName(name);
    format.setWidth(shown.width());
    format.setHeight(shown.height());
    // A null picture becomes an empty pixmap, so the element is still made and written.
    mImage = std::make_unique<ReportElement_ImageFmt>(picture ? *picture : QPixmap(), QUrl(name), format);
    mImage->setSectionId(6);
    mImage->render(cursor, progress);
}
