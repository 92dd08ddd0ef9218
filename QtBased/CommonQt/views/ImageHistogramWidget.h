// The histogram of an image above a colour bar of its display transform and
// colormap, in one framed box. The bar's marker drags are forwarded as the
// composite's own signals; the image views feed it (updateHistogram).
#pragma once

#include "image/ImageColormap.h"
#include "image/ImageTransform.h"

#include <QWidget>

#include <memory>

namespace OstrelNative {
class PixelDistribution;
class RawImage;
}
class DistributionColormapWidget;
class DistributionHistogramWidget;

class ImageHistogramWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ImageHistogramWidget(QWidget* parent = nullptr);
    ~ImageHistogramWidget() override;

    // Not owned; null clears the histogram and the bar.
    void setImage(const OstrelNative::RawImage* image);
    const OstrelNative::RawImage* image() const { return mImage; }
    void setTransform(const OstrelNative::ImageTransform* transform);
    void setColormap(const OstrelNative::ImageColormap* colormap);
    void setLowFraction(float fraction);
    void setHighFraction(float fraction);
    void setInvert(bool invert);
    void setLogScale(bool on);

    DistributionHistogramWidget* histogramView() const { return mHistogramView; }
    DistributionColormapWidget* colourBar() const { return mColourBar; }
    const OstrelNative::PixelDistribution* distribution() const { return mDistribution.get(); }

signals:
    void transformLowFracChanged(float fraction);
    void transformHighFracChanged(float fraction);

public slots:
    void on_transformLowFracChanged(float fraction);
    void on_transformHighFracChanged(float fraction);
    void on_transformInvertChanged(bool invert);
    void on_imageTransformChanged(const OstrelNative::ImageTransformParameters& parameters);
    void on_colormapChanged(const OstrelNative::ImageColormap& colormap);
    void on_imageDataChanged();

private:
    const OstrelNative::RawImage* mImage = nullptr;
    std::unique_ptr<OstrelNative::PixelDistribution> mDistribution;
    DistributionHistogramWidget* mHistogramView = nullptr;
    DistributionColormapWidget* mColourBar = nullptr;
};
