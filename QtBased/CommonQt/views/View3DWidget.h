// The visible region of a document image as a lit 3-D relief: each sample of
// the region becomes a height proportional to its pixel value, coloured
// through the 2-D view's display transform and colormap, with side walls and
// a base plate, seen in perspective at an angle the user turns with the mouse
// (View3DController). It unfolds from a flat top-down picture when it opens
// and folds back before it closes; it offers a height-scale slider drawn over
// the picture, a cross hair that reports the image point under the mouse,
// panning of the region and vertical shifting of the relief.
//
// Drawing uses OpenGL's fixed-function pipeline on a compatibility-profile
// context, with display lists that are rebuilt only when the region, the
// height scale or the colormap change. The image point under the mouse is a
// linear mapping of the widget onto the region, computed on the CPU, and the
// drawing order of the transparent mode comes from probe points projected on
// the CPU.
#pragma once

#include "views/View3DController.h"

#include "image/ImageColormap.h"
#include "image/ImageTransform.h"

#include <QBasicTimer>
#include <QColor>
#include <QImage>
#include <QOpenGLWidget>
#include <QPoint>
#include <QRect>

#include <memory>
#include <vector>

namespace OstrelNative {
class RawImage;
}
class QOpenGLFunctions_2_1;

class View3DWidget : public QOpenGLWidget
{
    Q_OBJECT

public:
    static constexpr float kMinScale = 0.25f;
    static constexpr float kMaxScale = 4.0f;
    static constexpr int kMaxSamples = 300;

    explicit View3DWidget(QWidget* parent = nullptr);
    ~View3DWidget() override;

    // The image stays its owner's and must outlive its showing here; the
    // transform and colormap are copied. The region is in image pixels
    // (inclusive corners) and is clamped into the image.
    void setImage(OstrelNative::RawImage* image, const OstrelNative::ImageTransform* transform,
                  const OstrelNative::ImageColormap* colormap, const QRect& region);
    void setRegion(const QRect& region);

    View3DController* controller() const { return mController.get(); }
    OstrelNative::RawImage* image() const { return mImage; }
    QRect region() const { return mRegion; }
    int sampledWidth() const { return mSampledWidth; }
    int sampledHeight() const { return mSampledHeight; }
    int step() const { return mStep; }
    float zScale() const { return mZScale; }
    float zUnit() const { return mZUnit; }
    float xyUnit() const { return mXyUnit; }
    float zOffset() const { return mZOffset; }
    double fade() const { return mFade; }
    bool isFadingIn() const { return mFadingIn; }
    bool isFadingOut() const { return mFadingOut; }
    bool isTransparent() const { return mTransparent; }
    bool isCrossHairShown() const { return mCrossHairShown; }
    QRect knobRect() const { return mKnobRect; }
    const OstrelNative::ImageColormap* colormap() const { return mColormap.get(); }
    // How many times a relief list was built (tests follow the lazy rebuilds).
    int reliefBuildCount() const { return mReliefBuilds; }
    // The drawing order of the last paint: 1 to 8.
    int lastDrawingOrder() const { return mLastOrder; }

    // The image point under a widget point; false when there is none.
    bool imagePointAt(const QPoint& widgetPoint, QPoint& imagePoint) const;
    // The slider knob's place along its track, 0 to 1, for a height scale.
    static double knobPosition(float scale);
    // The relief drawn off screen, without the slider, into a picture of the
    // given size, in the view's own context so its display lists serve; the
    // view keeps its own viewport size. Null when the view has no context yet
    // or the picture cannot be made.
    QImage renderOffscreen(const QSize& size);

    // Clear colour, white for pictures and prints.
    QColor background = Qt::gray;
    int viewportWidth = 0;
    int viewportHeight = 0;

signals:
    void closeDone();
    void scaleZChanged(float scale);
    void rotationChanged(double x, double y, double z, double w);
    void crossHairMoved(float x, float y);
    void viewPanned(QRect region);

public slots:
    // Starts folding the view back; closeDone() follows when it is flat.
    void closeView();
    void transparentDisplay(bool on);
    // Sets the height scale only: the relief changes on the next resampling.
    void scalingFactor(float scale);
    void showCrossHair(bool on);
    void colormapChanged(const OstrelNative::ImageColormap* colormap);

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void deleteLists();
    void computeNormals();
    void buildSceneList();
    void buildReliefList(int order);
    void buildConeList();
    int transparentOrder() const;
    void paintSlider();
    // The relief on the current frame buffer at a device-pixel ratio; false
    // when there is nothing to draw (the buffer is only cleared).
    bool drawRelief(qreal ratio);
    void setScaleAndResample(float scale);
    void updateIdleCursor(const QPoint& pos);
    uint16_t samplePixel(const uint16_t* const* rows, int j, int i) const;
    QPoint crossHairImagePoint(bool& found) const;

    std::unique_ptr<View3DController> mController;
    int mSampledWidth = 0;
    int mSampledHeight = 0;
    int mReferenceSamples = 0;
    int mStep = 0;
    int mZMin = 0;
    int mZMax = 0;
    float mZScale = 1.0f;
    float mXyUnit = 0.0f;
    float mZUnit = 0.0f;
    float mZOffset = 0.0f;
    double mFade = 0.0;
    bool mTransparent = false;
    bool mCrossHairShown = false;
    bool mFadingIn = true;
    bool mFadingOut = false;
    QPoint mPressPos;
    QPoint mCrossHairPos;
    float mZOffsetAtPress = 0.0f;
    // One unit normal per sample, three floats each, rows of sampledWidth.
    std::vector<float> mNormals;
    bool mFirstResize = true;
    QRect mKnobRect;
    bool mDraggingKnob = false;
    OstrelNative::RawImage* mImage = nullptr;
    std::unique_ptr<OstrelNative::ImageTransform> mTransform;
    std::unique_ptr<OstrelNative::ImageColormap> mColormap;
    QRect mRegion;

    QBasicTimer mFadeTimer;
    QMetaObject::Connection mContextConnection;
    QOpenGLFunctions_2_1* mGl = nullptr;
    // The base of the display lists: +1 scene set-up, +4 the cone, +11..+18 the relief orders.
    unsigned mListBase = 0;
    bool mSceneListBuilt = false;
    bool mReliefBuilt[9] = {};
    int mReliefBuilds = 0;
    int mLastOrder = 0;
    // The model-view matrix of the last paint, for the CPU projection.
    float mModelView[16] = {};
};
