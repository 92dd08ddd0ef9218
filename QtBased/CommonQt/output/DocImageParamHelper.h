// The render parameters of an open document window: what the user sees in its
// 2-D view at this moment. Nothing is copied; every answer reads the view and
// the document anew, so a change of contrast or colormap shows in the next
// rendering. The helper must not outlive the window; its users keep it for one
// export or preview.
#pragma once

#include "output/ImageParamHelper.h"

#include <QPointer>

class DocumentWindow;
class ImageZoomViewWidget;
class ScanDataItem;

class DocImageParamHelper : public ImageParamHelper
{
public:
    // The window's document and zoom view, through the main window.
    explicit DocImageParamHelper(DocumentWindow* documentWindow);
    // A document shown in a zoom view without a document window around it.
    DocImageParamHelper(ScanDataItem* document, ImageZoomViewWidget* zoomView);
    ~DocImageParamHelper() override;

    DocumentWindow* documentWindow() const { return mDocumentWindow; }
    ScanDataItem* document() const;
    ImageZoomViewWidget* zoomView() const;

    // Channel 0's image.
    OstrelNative::RawImage* image() const override;
    // The view mapper's visible image rectangle.
    OstrelNative::PixelRect visibleRect() const override;
    // The automatic transform of channel 0's image with the view's parameters.
    OstrelNative::ImageTransform imageTransform() const override;
    // The view's colormap.
    OstrelNative::ImageColormap imageColormap() const override;
    bool showAnnotations() const override;
    // Lane labels or band attributes alone draw the lane items too.
    bool showLanesAndBands() const override;
    bool showVolumes() const override;

private:
    DocumentWindow* mDocumentWindow = nullptr;
    QPointer<ScanDataItem> mDocument;
    QPointer<ImageZoomViewWidget> mZoomView;
};
