// Follows one gel through a series of image files taken over time: the files
// are listed, stepped through or played as an animation in the dialog's own
// view, and measured inside rectangles drawn on the image. "Plot Curve" draws
// each rectangle's background-corrected volume over the series, "Vol Report"
// appends a table per image to a text file, and "Diff Histo" compares
// neighbouring images. The dialog reads the files into documents of its own
// and never touches the documents open in the main window.
#pragma once

#include "results/PlotDialog.h"

#include <QDialog>
#include <QPointer>
#include <QRect>
#include <QStringList>

#include <memory>
#include <random>
#include <vector>

class ApplicationWindow;
class CookingHandler;
class GraphicsRectItem;
class ImageZoomViewWidget;
class QListWidget;
class QListWidgetItem;
class QTextStream;
class ScanDataItem;

namespace OstrelNative {
class RawImage;
}

namespace Ui {
class CookingDialog;
}

class CookingDialog : public QDialog
{
    Q_OBJECT

public:
    CookingDialog(ApplicationWindow* mainWindow, QWidget* parent = nullptr,
                  Qt::WindowFlags flags = Qt::WindowFlags());
    ~CookingDialog() override;

    // The cached document of a file, read on first request; null (after an
    // "Error" box) when the file cannot be read.
    ScanDataItem* documentFor(const QString& path);
    // The document of a list row; null for a row that does not exist or a
    // file that cannot be read.
    ScanDataItem* documentAt(int row);
    int rowCount() const;

    void showRow(int row);
    // Shows a document that is not a list row, such as a difference result.
    void showDocument(ScanDataItem* document);
    // Stops showing the document when it is shown: it is about to go.
    void releaseDocument(ScanDataItem* document);
    void updateIntensity();

    // The image rectangle a measuring rectangle covers, before clamping.
    QRect rectangleOf(const GraphicsRectItem* item) const;
    // The measuring rectangles in scene order.
    QList<GraphicsRectItem*> rectangles() const;
    // The first rectangle whose label says background, or null.
    GraphicsRectItem* backgroundRectangle() const;

    // One entry per list row: with deviations the rounded mean and the
    // population deviation, else the sum of the rectangle's pixels inside the
    // image. False (values incomplete) when a listed file cannot be read.
    bool measureSeries(const GraphicsRectItem* item, std::vector<double>& values, std::vector<double>* deviations);
    // One volume report row, every field followed by a tab, no line end.
    void writeReportRow(QTextStream& stream, const GraphicsRectItem* item, const OstrelNative::RawImage& image,
                        double backgroundMean) const;

    ImageZoomViewWidget* view() const;
    QListWidget* listWidget() const;
    ScanDataItem* currentDocument() const { return mCurrent; }
    int currentRow() const { return mCurrentRow; }
    bool isAnimating() const { return mAnimating; }
    bool isForeignShown() const { return mForeignShown; }
    CookingHandler* handler() const { return mHandler; }
    // The plot of the last "Plot Curve"; null before it.
    PlotDialog* plotDialog() const { return mPlotDialog; }
    // The animation timer's interval in milliseconds; 0 once Close stopped it.
    int timerInterval() const { return mTimerInterval; }

public slots:
    void on_addButton_clicked();
    void on_removeButton_clicked();
    void on_diffButton_clicked();
    void on_animateButton_clicked();
    void on_curveButton_clicked();
    void on_reportButton_clicked();
    void on_closeButton_clicked();
    void onSpeedChanged();
    void onMouseMoved(float x, float y);
    void onRectDefined(const QRect& rect, bool fromView);
    void onRectDefined(const QRect& rect);
    void onListItemClicked(QListWidgetItem* item);
    void onGraphicsItemDoubleClicked(GraphicsRectItem* item);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    // The rectangle's pixels that lie inside the image.
    QRect clampedRect(const GraphicsRectItem* item, const OstrelNative::RawImage& image) const;
    QColor nextCurveColour();
    void startAnimationTimer(int interval);

    std::unique_ptr<Ui::CookingDialog> ui;
    ApplicationWindow* mMainWindow = nullptr;
    // The documents of the paths, index-aligned; owned here, kept while the dialog lives.
    std::vector<std::unique_ptr<ScanDataItem>> mDocuments;
    QStringList mPaths;
    bool mAnimating = false;
    int mCurrentRow = 0;
    int mTimerId = 0;
    int mTimerInterval = 0;
    ScanDataItem* mCurrent = nullptr;
    int mMouseX = -1;
    int mMouseY = -1;
    CookingHandler* mHandler = nullptr;
    bool mForeignShown = false;
    QPointer<PlotDialog> mPlotDialog;
    std::minstd_rand mColours{1};
};
