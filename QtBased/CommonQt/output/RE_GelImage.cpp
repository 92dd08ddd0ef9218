/*
 * Renders the document with its overlays once for print and once for the preview, and hands each
 * picture with a caption and a rule to the ReportMaker. All the work runs in the constructor, so
 * making the object is what changes the report; with the gel image option off nothing is rendered
 * or added. The two lists share no element.
 */
#include "output/RE_GelImage.h"

#include "document/ScanDataItem.h"
#include "output/ProtImageParamHelper.h"
#include "output/ReportElement_HR.h"
#include "output/ReportElement_ImageFmt.h"
#include "output/ReportElement_Text.h"
#include "output/ReportImageParamHelper.h"
#include "output/ReportMaker.h"
#include "output/SceneRendering.h"

#include <QPixmap>
#include <QTextImageFormat>

#include <algorithm>
#include <memory>

namespace {

QPixmap renderGel(ReportMaker* report, bool forPrint)
{
    // Declared before the scene, which gets the bare pointer, so the helper is destroyed after it.
    // It is built from the document window when the report owns its protocol, otherwise from the
    // document and that protocol.
    std::unique_ptr<ImageParamHelper> params;
    if (report->ownsProtocol())
        params = std::make_unique<ReportImageParamHelper>(report->documentWindow());
    else
        params = std::make_unique<ProtImageParamHelper>(report->document(), report->protocol());
    // The preview keeps the pens the overlays have on screen; print draws them thin.
    SceneRendering scene(params.get(), report->document(), -1, -1, !forPrint, true);
    double scale = 1.0;
    // The smaller ratio makes both sides fit: 1200 by 800 is scaled by 0.5 to 600 by 400, and 300
    // by 200 is enlarged by 2. An empty scene keeps 1.0, which avoids a division by zero.
    if (!forPrint) {
        const QSizeF size = scene.renderedSize();
        if (size.width() > 0 && size.height() > 0)
            scale = std::min(RE_GelImage::kPreviewBound / size.width(), RE_GelImage::kPreviewBound / size.height());
    }
    return scene.renderPixmap(scale, scale, nullptr);
}

ReportElement_Text* caption(ReportMaker* report)
{
    auto* text = new ReportElement_Text(QStringLiteral("%1\n").arg(report->document()->filePath()), 10, true, false);
    text->setAlignment(Qt::AlignCenter);
    return text;
}

} // namespace

RE_GelImage::RE_GelImage(ReportMaker* report)
{
    if (!report->settings().showGelImage)
        return;

    const QPixmap printed = renderGel(report, true);
    const QString printName = QStringLiteral("ImgReportPrn_MainImageResource");
    QTextImageFormat printFormat;
    printFormat.setName(printName);
    // The longer side becomes 600 and the other follows: 2400 by 1200 pixels is shown as 600 by
    // 300. A square picture takes the second branch; an empty one matches neither, so its format
    // gets no size.
    if (printed.height() < printed.width()) {
        printFormat.setWidth(kPrintSize);
        printFormat.setHeight(double(printed.height()) * kPrintSize / printed.width());
    } else if (printed.height() > 0) {
        printFormat.setWidth(double(printed.width()) * kPrintSize / printed.height());
        printFormat.setHeight(kPrintSize);
    }
    auto* printImage = new ReportElement_ImageFmt(printed, QUrl(printName), printFormat);
    printImage->setAlignment(Qt::AlignHCenter);
    printImage->setSectionId(1);

    const QPixmap preview = renderGel(report, false);
    const QString previewName = QStringLiteral("ImgReportPrv_MainImageResource");
    QTextImageFormat previewFormat;
    previewFormat.setName(previewName);
    previewFormat.setWidth(preview.width());
    previewFormat.setHeight(preview.height());
    auto* previewImage = new ReportElement_ImageFmt(preview, QUrl(previewName), previewFormat);
    previewImage->setAlignment(Qt::AlignHCenter);
    previewImage->setSectionId(1);

    auto* printCaption = caption(report);
    auto* previewCaption = caption(report);
    auto* printRule = new ReportElement_HR();
    auto* previewRule = new ReportElement_HR();

    // The calls set the order within each list: image, caption, rule.
    report->addPrintElement(printImage);
    report->addPrintElement(printCaption);
    report->addPreviewElement(previewImage);
    report->addPreviewElement(previewCaption);
    report->addPrintElement(printRule);
    report->addPreviewElement(previewRule);
}

RE_GelImage::~RE_GelImage() = default;
