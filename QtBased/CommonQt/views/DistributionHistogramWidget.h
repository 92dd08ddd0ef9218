// The pixel-value histogram of an image as a bar graph, one bar per pixel
// column, linear or logarithmic. The distribution belongs to the caller.
#pragma once

#include <QWidget>

namespace OstrelNative {
class PixelDistribution;
}

class DistributionHistogramWidget : public QWidget
{
    Q_OBJECT

public:
    explicit DistributionHistogramWidget(QWidget* parent = nullptr);

    // Null shows an empty (white) graph.
    void setDistribution(OstrelNative::PixelDistribution* distribution);
    OstrelNative::PixelDistribution* distribution() const { return mDistribution; }
    void setLogScale(bool on);
    bool logScale() const { return mLogScale; }

    QSize sizeHint() const override { return QSize(200, 50); }
    QSize minimumSizeHint() const override { return QSize(100, 20); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OstrelNative::PixelDistribution* mDistribution = nullptr;
    bool mLogScale = false;
};
