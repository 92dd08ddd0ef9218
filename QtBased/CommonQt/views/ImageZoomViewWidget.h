// The zoom view of one 16-bit image. The image is not a scene item: each paint
// renders exactly the visible part, at the screen's resolution, through the
// display transform (values to display levels) and the colormap (levels to
// colours), and paints it under the scene items. The rendering is kept until
// the viewport size, the zoom, the centre, the image, the transform or the
// colormap changes, so repaints for items and tools cost a copy only.
//
// Transform and colormap are combined into one table from 16-bit values to
// colours, rebuilt only when either changes, so a rendering is one resampling
// pass and one table pass straight into the colours the painter draws.
#pragma once

#include "image/ImageColormap.h"
#include "image/ImageTransform.h"
#include "views/ZoomViewWidget.h"

#include <QImage>
#include <QMetaType>
#include <QPointF>

#include <cstdint>
#include <memory>
#include <vector>

namespace OstrelNative {
class RawImage;
class ViewMapper;
}
class ImageHistogramWidget;
class ScanDataItem;

Q_DECLARE_METATYPE(OstrelNative::ImageTransformParameters)
Q_DECLARE_METATYPE(OstrelNative::ImageColormap)

class ImageZoomViewWidget : public ZoomViewWidget
{
    Q_OBJECT

public:
    explicit ImageZoomViewWidget(QWidget* parent = nullptr);
    ~ImageZoomViewWidget() override;

    // Shows the image, which stays its owner's and must outlive its showing
    // (until clearImage or the next setImage). The physical size in millimetres
    // is zero when the image has none. A reset (also implied by a first image or
    // a new size) fits the image in the view; the display transform of an
    // earlier image stays until clearImage.
    void setImage(OstrelNative::RawImage* image, float widthMm, float heightMm, bool reset);
    void clearImage();
    // Shows a channel of a document fitted in the view, with the display
    // transform and colormap the document keeps for it. A kept transform whose
    // high cut is 0 was never set: the automatic one stays. Nothing happens
    // for a channel without an image.
    void showChannel(const ScanDataItem& document, int channel);
    OstrelNative::RawImage* image() const { return mImage; }
    bool hasImage() const override;

    void setImageTransform(const OstrelNative::ImageTransformParameters& parameters);
    // Without a transform: low 0, high 0, gamma 1, no invert, highlight on.
    OstrelNative::ImageTransformParameters imageTransform() const;
    // The transform in force; null without an image.
    const OstrelNative::ImageTransform* transform() const { return mTransform.get(); }
    void setImageColormap(const OstrelNative::ImageColormap& colormap);
    const OstrelNative::ImageColormap* colormap() const { return mColormap.get(); }
    // The image point shown at the viewport centre; (0, 0) without an image.
    QPointF imageAnchor() const;
    const OstrelNative::ViewMapper* viewMapper() const { return mViewMapper.get(); }
    // Gives a histogram the view's image and, when the view has both, its
    // colormap and display transform.
    void updateHistogram(ImageHistogramWidget* histogram) const;

    // The rendered visible part in colour (one pixel per device pixel of the
    // covered viewport area).
    const QImage* displayImage() const { return mDisplayImage.get(); }
    // The colour of a 16-bit value through the transform and the colormap.
    QRgb displayColour(uint16_t value);
    bool isDisplayDirty() const { return mDisplayDirty; }
    // How often the visible part was rendered; repaints that reuse it do not count.
    int renderCount() const { return mRenderCount; }

    // Paint the viewport around the image grey; off while a snapshot is taken.
    bool fillMargins = true;

    virtual void renderDisplayImage();
    virtual void allocateDisplayImage(const QSize& size);
    virtual void applyColormapToDisplayImage();
    virtual void createDefaultColormap();
    virtual void createImageTransform();
    virtual void createViewMapper(const QSize& imageSize, float widthMm, float heightMm, const QSize& viewSize);
    virtual void deleteViewMapper();

signals:
    void imageTransformChanged(const OstrelNative::ImageTransformParameters& parameters);
    void imageColormapChanged(const OstrelNative::ImageColormap& colormap);

public slots:
    void on_transformLowFracChanged(float fraction);
    void on_transformHighFracChanged(float fraction);
    void on_transformGammaChanged(float gamma);
    void on_transformInvertChanged(bool invert);
    void on_transformHighlightChanged(bool highlight);

protected:
    void drawBackground(QPainter* painter, const QRectF& rect) override;

private:
    // Brings the mapper in step with the view; true when anything changed.
    bool syncViewMapper();
    void transformEdited();
    void updateColourTable();

    std::unique_ptr<QImage> mDisplayImage;
    std::unique_ptr<OstrelNative::ViewMapper> mViewMapper;
    std::unique_ptr<OstrelNative::ImageColormap> mColormap;
    std::unique_ptr<OstrelNative::ImageTransform> mTransform;
    OstrelNative::RawImage* mImage = nullptr;
    OstrelNative::ImageSize mImageSize;
    bool mDisplayDirty = false;
    std::vector<uint16_t> mBuffer;
    // The display image's pixels; they only grow, so zooming reuses them.
    std::vector<QRgb> mDisplayPixels;
    // The last magnified copy's image, filled again by the next one of its size.
    std::unique_ptr<OstrelNative::RawImage> mSpareCopy;
    // Colour of every 16-bit value; rebuilt when the transform or the colormap changed.
    std::vector<QRgb> mColourTable;
    bool mColourTableDirty = true;
    int mRenderCount = 0;
};
