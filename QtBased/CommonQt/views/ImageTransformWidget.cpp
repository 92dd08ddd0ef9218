/*
 * Hosts a histogram and rewires it to one image view at a time, so that marker drags go to the
 * view and transform or colormap changes come back.
 */
#include "views/ImageTransformWidget.h"

#include "views/ImageHistogramWidget.h"
#include "views/ImageZoomViewWidget.h"

#include <QVBoxLayout>

ImageTransformWidget::ImageTransformWidget(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    mHistogram = new ImageHistogramWidget(this);
    layout->addWidget(mHistogram);
}

void ImageTransformWidget::setImageView(ImageZoomViewWidget* view)
{
    // Every connection from the histogram goes, to any view; from the old view
    // only those to the histogram (its other listeners stay).
    disconnect(mHistogram, &ImageHistogramWidget::transformLowFracChanged, nullptr, nullptr);
    disconnect(mHistogram, &ImageHistogramWidget::transformHighFracChanged, nullptr, nullptr);
    // The pointer is null if the old view has been destroyed, and Qt has then dropped its
    // connections already.
    if (mView)
        mView->disconnect(mHistogram);
    if (view) {
        // Loads the present image, colormap and transform first, since the signals connected below
        // report later changes only. Binding the same view again is fine: its old connections are
        // gone by now.
        view->updateHistogram(mHistogram);
        connect(mHistogram, &ImageHistogramWidget::transformLowFracChanged, view,
                &ImageZoomViewWidget::on_transformLowFracChanged);
        connect(mHistogram, &ImageHistogramWidget::transformHighFracChanged, view,
                &ImageZoomViewWidget::on_transformHighFracChanged);
        connect(view, &ImageZoomViewWidget::imageTransformChanged, mHistogram,
                &ImageHistogramWidget::on_imageTransformChanged);
        connect(view, &ImageZoomViewWidget::imageColormapChanged, mHistogram,
                &ImageHistogramWidget::on_colormapChanged);
    } else {
        mHistogram->setImage(nullptr);
    }
    // Stored last, because the old view was needed above for disconnecting.
    mView = view;
}
