// The lane-and-band bench: one modeless dialog on which every step of the
// lane-and-band analysis is tried by hand on the active document's image:
// finding the gel, band objects by three methods, filtering them by width,
// lanes, lane spacing and bands. The dialog keeps every intermediate result,
// follows the active document window, puts its mouse tool on that window's
// view and draws its results there as its own tagged scene items.
#pragma once

#include "bench/OneDLane.h"
#include "bench/OneDLaneFrame.h"

#include "model/Geometry.h"

#include <QColor>
#include <QDialog>
#include <QLineF>
#include <QList>
#include <QMargins>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>
#include <vector>

class ApplicationWindow;
class DocumentWindow;
class HistogramItem;
class LaneAndBandProtoHandler;
class QGraphicsScene;
class QwtPlotGrid;
class QwtPlotItem;
class ZoomViewWidget;

namespace OstrelNative {
class LaneBoundaryFinder;
class LaneFrame;
class PeakMap;
class RawImage;
} // namespace OstrelNative

namespace Ui {
class LaneAndBandProto;
}

class LaneAndBandProto : public QDialog
{
    Q_OBJECT

public:
    using ObjectList = std::vector<OstrelNative::PixelRect>;

    // Scene items of the bench carry true under this data key; nothing else does.
    static constexpr int kBenchItemKey = 10;

    LaneAndBandProto(ApplicationWindow* mainWindow, QWidget* parent = nullptr,
                     Qt::WindowFlags flags = Qt::WindowFlags());
    ~LaneAndBandProto() override;

    // Rebuilds the bench's items on the active document window's view from
    // the results and the display switches.
    void refreshDisplay();
    // Removes the bench's tagged items from a window's view.
    void removeBenchItems(DocumentWindow* window);
    static void removeBenchItems(QGraphicsScene* scene);

    // The peak overlays: column-scan flags to the vertical overlay, row-scan
    // flags to the horizontal one, placed at the gel rectangle's corner when
    // atGelOrigin.
    void renderColumnPeaks(const OstrelNative::PeakMap& map, bool atGelOrigin);
    void renderRowPeaks(const OstrelNative::PeakMap& map, bool atGelOrigin);
    void applyOldGelPreset();
    void applyNewGelPreset();
    // A red vertical line at x on the width histogram.
    void addRangeMarker(float x);

    // Runs a step; a library failure is shown in the "Error" box, the display
    // is refreshed with what the step had done so far, and false is returned.
    // No failure of a step goes further than this.
    bool runGuarded(const std::function<void()>& step);

    // What the steps found, for the steps that follow and for tests.
    const OstrelNative::PixelRect& gelRect() const { return mGelRect; }
    const ObjectList& sarnekObjects() const { return mSarnekObjects; }
    const ObjectList& quorinObjects() const { return mQuorinObjects; }
    const ObjectList& belvikObjects() const { return mBelvikObjects; }
    const ObjectList& deletedObjects() const { return mDeletedObjects; }
    const OneDLaneFrame& lanesFrame() const { return mLanesFrame; }
    const OneDLaneFrame& laneObjectsFrame() const { return mLaneObjectsFrame; }
    const OstrelNative::LaneFrame* laneFrame() const { return mLaneFrame.get(); }
    const QPixmap& horizontalPeaksPixmap() const { return mHorizontalPeaksPixmap; }
    const QPixmap& verticalPeaksPixmap() const { return mVerticalPeaksPixmap; }
    bool peaksAtGelOrigin() const { return mPeaksAtGelOrigin; }
    const OstrelNative::PeakMap* peakMap() const { return mPeakMap.get(); }
    LaneAndBandProtoHandler* handler() const;
    // The view the tool and the items went to; null when none or gone.
    ZoomViewWidget* benchView() const;
    HistogramItem* histogramItem() const { return mHistogramItem; }
    const std::vector<QwtPlotItem*>& histogramItems() const { return mHistogramItems; }
    int selectedLane() const { return mSelectedLane; }
    const OneDLane::Points& interpolatedLane() const { return mInterpolatedLane; }
    QDialog* interpolationDialog() const { return mInterpolationDialog; }
    const OstrelNative::LaneBoundaryFinder* boundaryFinder() const { return mBoundaryFinder.get(); }
    const QList<QPainterPath>& laneQuadPaths() const { return mLaneQuadPaths; }
    const QPixmap& bandsPixmap() const { return mBandsPixmap; }

    // Tests and the steps that share them set results directly.
    void setGelRect(const OstrelNative::PixelRect& rect) { mGelRect = rect; }
    ObjectList& sarnekObjectsRef() { return mSarnekObjects; }
    ObjectList& quorinObjectsRef() { return mQuorinObjects; }
    ObjectList& belvikObjectsRef() { return mBelvikObjects; }
    OneDLaneFrame& lanesFrameRef() { return mLanesFrame; }
    OneDLaneFrame& laneObjectsFrameRef() { return mLaneObjectsFrame; }

private slots:
    void on_gel1GroupBox_clicked(bool checked);
    void on_gel2GroupBox_clicked(bool checked);
    void on_detectObjectsButton_clicked();
    void on_execOrderListWidget_itemSelectionChanged();
    void on_moveUpPushButton_clicked();
    void on_moveDownPushButton_clicked();
    void on_detectLanesButton_clicked();
    void on_detectBandsButton_clicked();
    void on_sarnekRectCheckBox_clicked();
    void on_quorinRectCheckBox_clicked();
    void on_laneObjectCheckBox_clicked();
    void on_interpolatedCheckBox_clicked();
    void on_peaksHorizCheckBox_clicked();
    void on_peaksVertCheckBox_clicked();
    void on_peakObjectsCheckBox_clicked();
    void on_lanesCheckBox_clicked();
    void on_deletedObjectsCheckBox_clicked();
    void on_bandsCheckBox_clicked();
    void on_showLaneFrameCheckBox_clicked();
    void on_detectGelButton_clicked();
    void on_detectAllButton_clicked();
    void on_gelMethodComboBox_currentIndexChanged(int index);
    void onRubberbandDone(const QRect& area);
    void onClickedOnImage(const QPoint& position);
    void on_filterObjectsButton_clicked();
    void on_interpolationButton_clicked();
    void onInterDialogClosed();
    void on_smoothLaneSpacingButton_clicked();
    void on_gelSumsButton_clicked();
    void on_showRasterLaneLinesCB_clicked();
    void on_showInterpLaneLinesCB_clicked();
    void on_showLaneQuadsCheckBox_clicked();
    void on_dummySpinBox_valueChanged(int value);
    void on_sensSpinBox_valueChanged(double value);
    void on_sizeSpinBox_valueChanged(int value);
    void on_noiseSpinBox_valueChanged(int value);
    void on_shoulderSpinBox_valueChanged(int value);

public slots:
    // The interpolation dialog's fitted lane, drawn on the view.
    void setInterpolatedLane(const OneDLane::Points& points, int lane);
    void onActiveDocumentChanged(DocumentWindow* current, DocumentWindow* previous);
    void onMouseMoved(float x, float y);

protected:
    // Channel 0's image of the active document, or null.
    OstrelNative::RawImage* activeImage() const;
    void installHandler();

    // Steps of the detection slots, each without its own guard, so that
    // "Detect All" can run them in a row.
    void detectGel();
    void detectObjects();
    void filterObjects();
    void detectLanes();
    void runCorrelationLaneFinder(const OstrelNative::RawImage& image);
    void runQuorinsMethod();
    void runBoundaryLaneMethod();
    void detectBands();
    OstrelNative::PixelRect findGelGeneral(const OstrelNative::RawImage& image);
    void findBelvikObjects(const OstrelNative::RawImage& image);
    // Makes the form fit the screen: the parameters scroll above the buttons.
    void fitToScreen();
    // The window manager's frame around the dialog, as far as it can be known.
    QMargins windowFrame() const;

    std::unique_ptr<Ui::LaneAndBandProto> ui;

    ApplicationWindow* mMainWindow = nullptr;
    OstrelNative::PixelRect mGelRect{0, 0, 0, 0};
    ObjectList mSarnekObjects;
    ObjectList mQuorinObjects;
    ObjectList mBelvikObjects;
    ObjectList mDeletedObjects;
    OneDLaneFrame mLanesFrame;
    OneDLaneFrame mLaneObjectsFrame;
    std::unique_ptr<OstrelNative::LaneFrame> mLaneFrame;
    QList<QPainterPath> mInterpLanePaths;
    QList<QColor> mInterpLaneColors;
    QList<QLineF> mLaneDiffLines;
    QList<QPainterPath> mLaneDiffPaths;
    QList<QPainterPath> mLaneDiffPaths2;
    QList<QPainterPath> mLaneQuadPaths;
    QList<QPainterPath> mLaneQuadPaths2;
    QList<QRect> mLaneQuadRects;
    QList<QPainterPath> mRasterLanePaths;
    OneDLane::Points mInterpolatedLane;
    int mSelectedLane = -1;
    // The tool lives in the view's tool stack, which deletes it; both may go
    // before the dialog does.
    QPointer<LaneAndBandProtoHandler> mHandler;
    QPointer<ZoomViewWidget> mView;
    QPixmap mHorizontalPeaksPixmap;
    QPixmap mVerticalPeaksPixmap;
    QPixmap mRasterLinesPixmap;
    QPixmap mBandsPixmap;
    bool mPeaksAtGelOrigin = false;
    std::unique_ptr<OstrelNative::PeakMap> mPeakMap;
    std::vector<QwtPlotItem*> mHistogramItems;
    QwtPlotGrid* mHistogramGrid = nullptr;
    HistogramItem* mHistogramItem = nullptr;
    std::unique_ptr<OstrelNative::LaneBoundaryFinder> mBoundaryFinder;
    const OstrelNative::PeakMap* mClickPeakMap = nullptr;
    QPointer<QDialog> mInterpolationDialog;
};
