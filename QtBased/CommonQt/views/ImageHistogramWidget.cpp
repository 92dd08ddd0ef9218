/*
 * Stacks a histogram over a colour bar and keeps both on one image. The widget owns the
 * PixelDistribution computed from the image, while the histogram view holds only a raw pointer to
 * it, so each replacement has to move the view off the old distribution before that is freed.
 * Cuts, inversion and colormap go to the bar, the log scale to the histogram, and the bar's low
 * and high changes come back out as this widget's signals.
 */
#include "views/ImageHistogramWidget.h"

#include "image/PixelDistribution.h"
#include "image/RawImage.h"
#include "views/DistributionColormapWidget.h"
#include "views/DistributionHistogramWidget.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

ImageHistogramWidget::ImageHistogramWidget(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Box);
    frame->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    layout->addWidget(frame);

    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(1);
    mHistogramView = new DistributionHistogramWidget(frame);
    QSizePolicy histogramPolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    // Stretch 4 against the bar's 1 shares the height about four to one until the bar meets its
    // limit of 25: of 100 pixels it gets about 20, of 200 it stops at 25 and the histogram takes
    // the rest.
    histogramPolicy.setVerticalStretch(4);
    mHistogramView->setSizePolicy(histogramPolicy);
    column->addWidget(mHistogramView);

    mColourBar = new DistributionColormapWidget(frame, false);
    QSizePolicy barPolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    barPolicy.setVerticalStretch(1);
    mColourBar->setSizePolicy(barPolicy);
    mColourBar->setMaximumHeight(25);
    column->addWidget(mColourBar);

    connect(mColourBar, &DistributionColormapWidget::transformLowFracChanged, this,
            &ImageHistogramWidget::transformLowFracChanged);
    connect(mColourBar, &DistributionColormapWidget::transformHighFracChanged, this,
            &ImageHistogramWidget::transformHighFracChanged);
}

ImageHistogramWidget::~ImageHistogramWidget()
{
    // The view is a child that QWidget's destructor deletes after the members are gone, so it
    // outlives mDistribution and has to drop its pointer first.
    mHistogramView->setDistribution(nullptr);
}

void ImageHistogramWidget::setImage(const OstrelNative::RawImage* image)
{
    // Kept because on_imageDataChanged reads the pixels through it again: the image must stay
    // alive until another one or null is set.
    mImage = image;
    // The view lets go before reset() frees the distribution; the other order would leave it with
    // a dangling pointer.
    mHistogramView->setDistribution(nullptr);
    mDistribution.reset();
    if (mImage) {
        mDistribution = std::make_unique<OstrelNative::PixelDistribution>(mImage);
        mDistribution->compute();
        mHistogramView->setDistribution(mDistribution.get());
        mColourBar->maxValue = mImage->maxValue();
    } else {
        mColourBar->clear();
    }
    mHistogramView->update();
    mColourBar->update();
}

void ImageHistogramWidget::setTransform(const OstrelNative::ImageTransform* transform)
{
    mColourBar->setTransform(transform);
    mColourBar->update();
}

void ImageHistogramWidget::setColormap(const OstrelNative::ImageColormap* colormap)
{
    mColourBar->setColormap(colormap);
    mColourBar->update();
}

void ImageHistogramWidget::setLowFraction(float fraction)
{
    mColourBar->setLowFraction(fraction);
    mColourBar->update();
}

void ImageHistogramWidget::setHighFraction(float fraction)
{
    mColourBar->setHighFraction(fraction);
    mColourBar->update();
}

void ImageHistogramWidget::setInvert(bool invert)
{
    mColourBar->setInvert(invert);
    mColourBar->update();
}

void ImageHistogramWidget::setLogScale(bool on)
{
    mHistogramView->setLogScale(on);
}

void ImageHistogramWidget::on_transformLowFracChanged(float fraction)
{
    mColourBar->on_transformLowFracChanged(fraction);
}

void ImageHistogramWidget::on_transformHighFracChanged(float fraction)
{
    mColourBar->on_transformHighFracChanged(fraction);
}

void ImageHistogramWidget::on_transformInvertChanged(bool invert)
{
    mColourBar->on_transformInvertChanged(invert);
}

void ImageHistogramWidget::on_imageTransformChanged(const OstrelNative::ImageTransformParameters& parameters)
{
    // The bar shows the cuts and the direction; gamma and highlighting stay the bar's own.
    mColourBar->on_transformLowFracChanged(parameters.lowFraction);
    mColourBar->on_transformHighFracChanged(parameters.highFraction);
    mColourBar->on_transformInvertChanged(parameters.invert);
}

void ImageHistogramWidget::on_colormapChanged(const OstrelNative::ImageColormap& colormap)
{
    mColourBar->setColormap(&colormap);
    mColourBar->update();
}

void ImageHistogramWidget::on_imageDataChanged()
{
    if (!mHistogramView || !mImage)
        return;
    // The image is the same but its pixels are new, so the distribution is computed afresh beside
    // the old one.
    auto fresh = std::make_unique<OstrelNative::PixelDistribution>(mImage);
    fresh->compute();
    mHistogramView->setDistribution(fresh.get());
    // Moved in last: this frees the old distribution, which the view pointed at until the line
    // before.
    mDistribution = std::move(fresh);
}
