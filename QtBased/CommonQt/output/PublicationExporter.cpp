#include "output/PublicationExporter.h"

#include "output/ImageParamHelper.h"
#include "output/RenderSize.h"
#include "output/SceneRendering.h"

#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "widgets/Dialogs.h"

#include "system/Exception.h"

#include <QApplication>
#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <new>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("PublicationExporter", text);
}

bool inRange(double value, double low, double high)
{
    return value >= low && value <= high;
}

// Whole pixels of a length in centimetres at a resolution: multiplied out
// before the one division, so a whole number of pixels stays whole.
int64_t pixelsOf(double cm, int dpi)
{
    return RenderSize::wholePixels(dpi * cm * 50.0 / 127.0);
}

// The image's own resolution in whole dots per inch. It is kept in single
// precision: a few units in its last place must not cost a whole dot.
int wholeResolution(float resolution)
{
    if (!(resolution > 0.0f))
        return 0;
    return static_cast<int>(std::floor(std::round(static_cast<double>(resolution) * 1000.0) / 1000.0));
}

} // namespace

PublicationExporter::PublicationExporter(ImageParamHelper* params, ScanDataItem* document, ImageFileWriter writer)
    : mParams(params), mDocument(document), mWriter(std::move(writer))
{
    {
        // The bounds of the image with everything drawn over it.
        const SceneRendering scene(mParams, mDocument);
        mEntireRect = scene.itemsBoundingRect();
    }
    mCurrentViewRect = mEntireRect;
    const OstrelNative::RawImage* image = mParams ? mParams->image() : nullptr;
    if (image) {
        // Where the view reaches the image's edge, the overlays beyond it stay.
        const OstrelNative::PixelRect visible = mParams->visibleRect();
        if (visible.left != 0)
            mCurrentViewRect.setLeft(visible.left);
        if (visible.top != 0)
            mCurrentViewRect.setTop(visible.top);
        if (visible.right + 1 < image->width())
            mCurrentViewRect.setRight(visible.right + 1);
        if (visible.bottom + 1 < image->height())
            mCurrentViewRect.setBottom(visible.bottom + 1);
    }
    mDpi = 300;
    setSource(true);
}

PublicationExporter::~PublicationExporter() = default;

int PublicationExporter::setDpi(int dpi)
{
    if (dpi < kMinDpi || dpi > kMaxDpi)
        return ResolutionOutOfRange;
    mDpi = dpi;
    return Success;
}

int PublicationExporter::setSize(double widthCm, double heightCm)
{
    if (!inRange(widthCm, kMinCm, kMaxCm) || !inRange(heightCm, kMinCm, kMaxCm))
        return SizeOutOfRange;
    mWidthCm = widthCm;
    mHeightCm = heightCm;
    return Success;
}

int PublicationExporter::setWidth(double widthCm)
{
    const QRectF source = sourceRect();
    if (!(source.width() > 0.0))
        return SizeOutOfRange;
    return setSize(widthCm, widthCm * source.height() / source.width());
}

int PublicationExporter::setHeight(double heightCm)
{
    const QRectF source = sourceRect();
    if (!(source.height() > 0.0))
        return SizeOutOfRange;
    return setSize(heightCm * source.width() / source.height(), heightCm);
}

int PublicationExporter::setSource(bool entireImage)
{
    mUseCurrentView = !entireImage;
    const QRectF source = sourceRect();
    const ScanImage* image = mDocument ? mDocument->channelImage(0) : nullptr;
    const int resolution = image ? wholeResolution(image->resolution().first) : 0;
    if (resolution > 0 && source.width() > 0.0) {
        // The physical size at the image's own resolution.
        const double width = source.width() * 127.0 / (resolution * 50.0);
        setSize(width, width * source.height() / source.width());
    }
    return Success;
}

QSize PublicationExporter::pixelSize() const
{
    // Within int for every accepted size (100 cm at 1200 dpi is 47,244 pixels).
    return QSize(static_cast<int>(pixelsOf(mWidthCm, mDpi)), static_cast<int>(pixelsOf(mHeightCm, mDpi)));
}

int64_t PublicationExporter::pixelCount() const
{
    return pixelsOf(mWidthCm, mDpi) * pixelsOf(mHeightCm, mDpi);
}

int64_t PublicationExporter::byteSize() const
{
    return pixelCount() * 4;
}

int PublicationExporter::validate() const
{
    if (mDpi < kMinDpi || mDpi > kMaxDpi)
        return ResolutionOutOfRange;
    if (!inRange(mWidthCm, kMinCm, kMaxCm) || !inRange(mHeightCm, kMinCm, kMaxCm))
        return SizeOutOfRange;
    // Fewer pixels than the source has; a source with overlays may end
    // inside a pixel, which the picture need not cover twice.
    const QRectF source = sourceRect();
    const QSize pixels = pixelSize();
    if (pixels.width() < RenderSize::wholePixels(source.width())
        || pixels.height() < RenderSize::wholePixels(source.height()))
        return ResolutionBelowImage;
    if (pixelCount() > kMaxPixels)
        return ImageTooLarge;
    return Success;
}

QImage PublicationExporter::renderImage() const
{
    const int check = validate();
    if (check != Success && check != ResolutionBelowImage)
        return QImage();
    const QRectF source = sourceRect();
    if (!(source.width() > 0.0) || !(source.height() > 0.0))
        return QImage();
    const double sx = mWidthCm * 50.0 * mDpi / (127.0 * source.width());
    const double sy = mHeightCm * 50.0 * mDpi / (127.0 * source.height());
    const double s = std::min(sx, sy);
    const int64_t requestedWidth = RenderSize::wholePixels(source.width() * s);
    const int64_t requestedHeight = RenderSize::wholePixels(source.height() * s);
    SceneRendering scene(mParams, mDocument, source, static_cast<int>(requestedWidth),
                         static_cast<int>(requestedHeight), false, false);
    // An image whose item could not be allocated must not leave as a blank picture.
    if (mParams && mParams->image() && !scene.pixelRect().isEmpty() && scene.renderedSize().isEmpty())
        return QImage();
    // The size was checked against this exporter's own bound above.
    QImage picture = scene.renderImage(s, s, source, nullptr, kMaxPixels);
    if (picture.isNull())
        return picture;
    // Set only now: fonts are laid out at the picture's resolution.
    const int dotsPerMetre = mDpi * 5000 / 127;
    picture.setDotsPerMeterX(dotsPerMetre);
    picture.setDotsPerMeterY(dotsPerMetre);
    return picture;
}

bool PublicationExporter::exportImage(QWidget* parent)
{
    // Settings the dialog refused are not rendered.
    const int check = validate();
    if (check != Success && check != ResolutionBelowImage)
        return false;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    QImage picture;
    QString failure;
    try {
        picture = renderImage();
        if (picture.isNull())
            failure = tr("Not enough memory to render the image. Adjust publishing dimensions and/or dpi to reduce "
                         "image size.");
    } catch (const OstrelNative::Exception& e) {
        failure = e.message();
    } catch (const std::bad_alloc&) {
        failure = tr("Not enough memory to render the image. Adjust publishing dimensions and/or dpi to reduce "
                     "image size.");
    }
    if (!failure.isEmpty()) {
        QApplication::restoreOverrideCursor();
        Dialogs::critical(parent, tr("Export Error"), failure);
        return false;
    }
    // The busy cursor stays while the file is chosen and written.
    const bool written = mWriter && mWriter(picture, mDocument, parent);
    QApplication::restoreOverrideCursor();
    return written;
}
