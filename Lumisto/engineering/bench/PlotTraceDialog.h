// The bench's window for one intensity trace: the pixel values along a path
// of image points, plotted with experiments on it (inversion, derivatives, a
// moving average, band finding with Gaussian fits, a Gaussian refinement of
// the best peak, and a rolling-disk background with the points that lie on
// it). Results are drawn as curves and markers only; the document is never
// touched. Modeless; deletes itself when closed. The image must outlive it.
#pragma once

#include "model/Geometry.h"

#include <QDialog>

#include <vector>

namespace OstrelNative {
class RawImage;
}

namespace Ui {
class PlotTraceDialog;
}

class PlotTrace;

class PlotTraceDialog : public QDialog
{
    Q_OBJECT

public:
    explicit PlotTraceDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~PlotTraceDialog() override;

    QSize sizeHint() const override { return QSize(600, 400); }
    QSize minimumSizeHint() const override { return QSize(600, 400); }

    // Plots "Trace 1", the image's values along the points, starting at the
    // first point's x. Points outside the image are not read.
    void setTrace(const OstrelNative::RawImage* image, const OstrelNative::PixelRect& area,
                  const std::vector<OstrelNative::IntPoint>& points);

    PlotTrace* plot() const;

private slots:
    void on_invertButton_clicked();
    void on_derivativeButton_clicked();
    void on_findPeakButton_clicked();
    void on_cprofileButton_clicked();
    void on_backgroundButton_clicked();
    void on_windowButton_clicked();

private:
    void findPeaks();
    void fitBestPeak();
    void removeBackground();

    Ui::PlotTraceDialog* ui;
    const OstrelNative::RawImage* mImage = nullptr;
    OstrelNative::PixelRect mArea;
    std::vector<OstrelNative::IntPoint> mPoints;
};
