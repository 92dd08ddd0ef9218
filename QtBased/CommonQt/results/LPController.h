// The non-visual hub of the Lane Profile window: it follows the active
// document, its selected lane and its display changes, keeps a private copy of
// the lane frame that holds the shown lane, rebuilds the profile scene in the
// profile view, works out the two axis scales the plot draws around the view,
// and turns band edges dragged on the profile into one "Adjust Band" step of
// the document. The plot widget makes one, for the window and for the
// off-screen picture of reports alike.
#pragma once

#include "results/BandAttributes.h"

#include <QByteArray>
#include <QImage>
#include <QMetaType>
#include <QObject>
#include <QPointF>
#include <QTransform>

#include <cstdint>
#include <memory>

class ApplicationWindow;
class DocumentWindow;
class LaneAndBandManager;
class LPScene;
class LPView;
class LPWindow;
class ScanDataItem;

namespace OstrelNative {
class Band;
class Lane;
class LaneFrame;
} // namespace OstrelNative

using ChannelNumber = int32_t;

// One axis of the plot: the values at its two ends and the view pixels where
// they lie. The x axis carries relative fronts, the y axis intensities.
struct ScaleParameters_t
{
    float startValue = 0.0f;
    float startPixel = 0.0f;
    float endValue = 0.0f;
    float endPixel = 0.0f;
};
Q_DECLARE_METATYPE(ScaleParameters_t)

class LPController : public QObject
{
    Q_OBJECT

public:
    static constexpr double kZoomStep = 0.15;
    static constexpr unsigned kMinimumScale = 100;

    LPController(ApplicationWindow* applicationWindow, LPWindow* window, LPView* view, QObject* parent = nullptr);
    ~LPController() override;

    void setLane(ScanDataItem* document, int32_t frameId, int32_t laneId);
    void showLane(ScanDataItem* document, int32_t frameId, int32_t laneId);
    void setSnapshotMode(bool on);
    void resetZoom();

    int laneNumber() const;
    LaneAndBandManager* laneAndBandManager() const;
    QTransform viewTransform() const;
    int bandEdgeIndex(const OstrelNative::Band& band, int k) const;
    double relativePositionAt(int index) const;

    // The top of the intensity scale: the visible part's maximum with local
    // scaling, the image's maximum value without.
    unsigned scaleMaximum() const { return mLocalScaling ? mLocalMaximum : mImageMaximum; }
    unsigned localMaximum() const;

    ScanDataItem* document() const { return mDocument; }
    const OstrelNative::Lane* lane() const { return mLane; }
    LPScene* scene() const { return mScene; }
    LPView* view() const { return mView; }
    bool includeBackground() const { return mIncludeBackground; }
    const QImage& lanePicture() const { return mLanePicture; }
    double pictureFactor() const { return mPictureFactor; }

signals:
    void emptyDisplay(bool empty, int laneNumber);
    void updateBandAttributes(BandAttributes::EBandAttribute attribute);
    void rfChange(float rf, int intensity);
    void updateScales(ScaleParameters_t x, ScaleParameters_t y);
    void updateTextItems();

public slots:
    void onCursorChanged(QPointF point);
    void onActiveDocumentWindowChanged(DocumentWindow* current, DocumentWindow* previous);
    void onLaneFrameModified(int frameId);
    void onLaneSelected(int frameId, int laneId);
    void onToggleScaling(bool on);
    void onDisplayBandAttribute(int attribute);
    void onZoomIn();
    void onZoomOut();
    void onBandAdjusted();
    void onIncludeBackground(bool on);
    void onViewChanged();
    void onViewResized();
    void onViewZoomChanged();
    void onRedrawForLocal();
    void onImageColormapChanged(ScanDataItem* document, ChannelNumber channel);
    void onImageTransformChanged(ScanDataItem* document, ChannelNumber channel);
    void onImageDataChanged(ScanDataItem* document, ChannelNumber channel, bool flag);

private:
    void connectDocument(DocumentWindow* window);
    void disconnectDocument(DocumentWindow* window);
    void redraw(ScanDataItem* document, bool newPicture);
    void recreateScene();
    void dropScene();
    void updateLaneImage(ScanDataItem* document);
    // What the lane picture is made from; the picture is made again only
    // when this changes (a band drag leaves it as it was).
    QByteArray pictureKey(ScanDataItem* document) const;
    void updateImageMaximum();
    void showNothing();
    // The profile value of sample i, less its background unless the
    // background is included; 0 outside the samples.
    unsigned shownValue(int i) const;

    ApplicationWindow* mApplicationWindow;
    ScanDataItem* mDocument = nullptr;
    LPWindow* mWindow;
    LPView* mView;
    LPScene* mScene = nullptr;
    std::unique_ptr<OstrelNative::LaneFrame> mFrameCopy;
    OstrelNative::Lane* mLane = nullptr;
    BandAttributes::EBandAttribute mBandAttribute = BandAttributes::BandNumber;
    bool mLocalScaling = true;
    unsigned mLocalMaximum = kMinimumScale;
    unsigned mImageMaximum = kMinimumScale;
    QPointF mCursor{-1.0, -1.0};
    bool mIncludeBackground = true;
    bool mSnapshot = false;
    QImage mLanePicture;
    double mPictureFactor = 1.0;
    QByteArray mPictureKey;
};
