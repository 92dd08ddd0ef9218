// The small, non-modal transform editor: a histogram with its colour bar bound
// to whichever image view its host gives it. Dragging a cut marker changes
// that view's cut at once, and the bar follows the view's transform and
// colormap, whoever changed them.
#pragma once

#include <QPointer>
#include <QWidget>

class ImageHistogramWidget;
class ImageZoomViewWidget;

class ImageTransformWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ImageTransformWidget(QWidget* parent = nullptr);

    // Null unbinds and empties the histogram.
    void setImageView(ImageZoomViewWidget* view);
    ImageZoomViewWidget* imageView() const { return mView; }
    ImageHistogramWidget* histogram() const { return mHistogram; }

    QSize sizeHint() const override { return QSize(0, 100); }

private:
    // A view may go away before its host rebinds the widget.
    QPointer<ImageZoomViewWidget> mView;
    ImageHistogramWidget* mHistogram = nullptr;
};
