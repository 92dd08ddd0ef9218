/*
 * Answers what a renderer asks about an open image by reading the document and the zoom view at
 * each call, through guarded pointers that turn null when either object is destroyed. Rectangle,
 * transform and colormap come from the view where it has them; otherwise the answers fall back to
 * the whole image, the image's own transform or the base class. The show flags come from the
 * document's display settings and are false without a document.
 */
#include "output/DocImageParamHelper.h"

#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "views/ImageZoomViewWidget.h"
#include "widgets/ApplicationWindow.h"

#include "image/ViewMapper.h"

DocImageParamHelper::DocImageParamHelper(DocumentWindow* documentWindow) : mDocumentWindow(documentWindow)
{
    // Without a main window both pointers stay null, and the getters then give their fallbacks.
    if (documentWindow && theApplicationWindow) {
        mDocument = theApplicationWindow->documentOf(documentWindow);
        mZoomView = qobject_cast<ImageZoomViewWidget*>(theApplicationWindow->zoomViewOf(documentWindow));
    }
}

DocImageParamHelper::DocImageParamHelper(ScanDataItem* document, ImageZoomViewWidget* zoomView)
    : mDocument(document), mZoomView(zoomView)
{
}

DocImageParamHelper::~DocImageParamHelper() = default;

ScanDataItem* DocImageParamHelper::document() const
{
    return mDocument.data();
}

ImageZoomViewWidget* DocImageParamHelper::zoomView() const
{
    return mZoomView.data();
}

OstrelNative::RawImage* DocImageParamHelper::image() const
{
    const ScanImage* scanImage = mDocument ? mDocument->channelImage(0) : nullptr;
    return scanImage ? scanImage->rawImage() : nullptr;
}

OstrelNative::PixelRect DocImageParamHelper::visibleRect() const
{
    const OstrelNative::ViewMapper* mapper = mZoomView ? mZoomView->viewMapper() : nullptr;
    if (mapper)
        return mapper->imageRect();
    // A view that never showed the image: the whole image.
    const OstrelNative::RawImage* raw = image();
    // The corners are inclusive, hence the minus ones: an image 100 wide and 50 high gives {0, 49,
    // 99, 0}, the larger row in second place.
    return raw ? OstrelNative::PixelRect{0, raw->height() - 1, raw->width() - 1, 0} : OstrelNative::PixelRect{};
}

OstrelNative::ImageTransform DocImageParamHelper::imageTransform() const
{
    const OstrelNative::RawImage* raw = image();
    if (!raw)
        return ImageParamHelper::imageTransform();
    // Built from the image first; the view's parameters are then laid over it, if the view has a
    // transform.
    OstrelNative::ImageTransform transform(*raw);
    if (mZoomView && mZoomView->transform())
        transform.setParameters(mZoomView->imageTransform());
    return transform;
}

OstrelNative::ImageColormap DocImageParamHelper::imageColormap() const
{
    if (mZoomView && mZoomView->colormap())
        return *mZoomView->colormap();
    return ImageParamHelper::imageColormap();
}

bool DocImageParamHelper::showAnnotations() const
{
    return mDocument && mDocument->displaySettings().showAnnotations;
}

bool DocImageParamHelper::showLanesAndBands() const
{
    if (!mDocument)
        return false;
    const DisplaySettings display = mDocument->displaySettings();
    return display.showLaneFrame || display.showLanes || display.showBands || display.showLaneLabels
        || display.showBandsAttributes;
}

bool DocImageParamHelper::showVolumes() const
{
    return mDocument && mDocument->displaySettings().showVolumes;
}
