// The picture of one lane's profile: the intensity trace along the lane (red),
// its background (blue, with a grey area under it), the baseline, a strip with
// the straightened lane under the plot, one band item per band and a vertical
// cursor line that follows the mouse. Scene x is the sample index along the
// lane; scene y grows downwards in view pixels, and the scene is exactly as
// high as the view's viewport.
#pragma once

#include "results/BandAttributes.h"

#include <QGraphicsScene>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>

#include <cstdint>
#include <memory>
#include <vector>

class LPController;
class QGraphicsLineItem;
class QGraphicsPathItem;
class QGraphicsPixmapItem;
class QGraphicsPolygonItem;
class TraceBandItem;

namespace OstrelNative {
class Lane;
}

struct ProfileSample
{
    uint16_t profile = 0;
    uint16_t background = 0;
};

class LPScene : public QGraphicsScene
{
    Q_OBJECT

public:
    static constexpr double kTopMargin = 16.0;
    static constexpr int kGap = 10;

    explicit LPScene(bool includeBackground, QObject* parent = nullptr);
    ~LPScene() override;

    void setup(LPController* controller, OstrelNative::Lane* lane, const QImage& lanePicture, double pictureFactor,
               int viewportHeight, unsigned scaleMaximum, BandAttributes::EBandAttribute attribute, bool snapshot);
    void rebuildTrace(unsigned maximum, int viewportHeight, const OstrelNative::Lane& lane);
    void showBandAttribute(BandAttributes::EBandAttribute attribute);
    void setSnapshotMode(bool on);
    void setCursorWidth(double width);
    void setIncludeBackground(bool on) { mIncludeBackground = on; }

    double baselineY() const;
    QRectF laneImageRect() const;
    // The raw profile value; 0 outside the samples.
    unsigned intensityAt(int i) const;
    // What the trace shows at sample i: the profile, less the background when
    // the background is left out (never below 0); 0 outside the samples.
    unsigned shownValue(int i) const;
    // Trace and background heights over the trace area's top; 0 outside.
    double traceY(int i) const;
    double backgroundY(int i) const;

    int sampleCount() const { return static_cast<int>(mSamples.size()); }
    const std::vector<ProfileSample>& samples() const { return mSamples; }
    double stripHeight() const { return mStripHeight; }
    double traceHeight() const { return mTraceHeight; }
    double topMargin() const { return mTopMargin; }
    unsigned scaleMaximum() const { return mScaleMaximum; }
    bool includeBackground() const { return mIncludeBackground; }
    double cursorWidth() const;
    QGraphicsPathItem* traceItem() const { return mTrace; }
    QGraphicsPathItem* backgroundItem() const { return mBackground; }
    const QList<TraceBandItem*>& bandItems() const { return mBandItems; }
    // The attributes of the document's bands, made once for all band items
    // (reading their precisions means reading the settings); null before setup.
    const BandAttributes* bandAttributes() const { return mAttributes.get(); }

    // The strip and trace heights for a viewport height.
    static double stripHeightFor(int viewportHeight);
    static double traceHeightFor(int viewportHeight);

signals:
    void bandModified();
    void updateBandAttributes(BandAttributes::EBandAttribute attribute);
    // Band labels re-place themselves on this (zoom or scale changed).
    void onUpdateTextItems();

public slots:
    void onCursorChanged(QPointF point);

private:
    void setLayoutHeight(int viewportHeight);
    void setLaneImage(const QImage& picture, double pictureFactor);
    void addBandItems(LPController* controller, OstrelNative::Lane* lane, BandAttributes::EBandAttribute attribute);
    void setProfile(const OstrelNative::Lane& lane);
    void buildTrace();

    QGraphicsPixmapItem* mLanePicture = nullptr;
    QGraphicsLineItem* mBaseline = nullptr;
    QGraphicsLineItem* mCursor = nullptr;
    QGraphicsPathItem* mTrace = nullptr;
    QGraphicsPathItem* mBackground = nullptr;
    QGraphicsPolygonItem* mBackgroundArea = nullptr;
    QList<TraceBandItem*> mBandItems;
    std::unique_ptr<BandAttributes> mAttributes;
    std::vector<ProfileSample> mSamples;
    double mScale = 1.0;
    double mStripHeight = 0.0;
    int mGap = kGap;
    double mTraceHeight = 0.0;
    double mTopMargin = kTopMargin;
    int mHeight = 0;
    unsigned mScaleMaximum = 0;
    bool mIncludeBackground;
    bool mCursorDisabled = true;
    double mCursorWidth = 1.0;
};
