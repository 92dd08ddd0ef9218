/*
 * Draws a 16-bit image as a lit relief from OpenGL display lists and lets the mouse and keys turn,
 * stretch, raise and pan it. setImage and setRegion fix the part shown, the sampling step and the
 * units of length and height; the next paint computes the normals and compiles the lists it lacks.
 * drawRelief serves both the widget and renderOffscreen and takes its rotation from mController. A
 * change of geometry or vertex colour has to go through deleteLists, or paints keep replaying the
 * old lists. A timer drives mFade, which folds the relief flat on closing.
 */
#include "views/View3DWidget.h"

#include "image/RawImage.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions_2_1>
#include <QOpenGLFramebufferObject>
#include <QPainter>
#include <QSurfaceFormat>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr float kBaseZ = -0.125f;
constexpr int kSceneList = 1;
constexpr int kConeList = 4;
constexpr int kReliefList = 10;
// Relief orders run from 1 to 8, so the highest offset in use is 10 + 8 = 18, and 19 lists cover 0
// to 18.
constexpr int kListCount = 19;
constexpr int kTrackWidth = 150;

// 4 x 4 matrices column by column, as GL keeps them.
void multiply(const float a[16], const float b[16], float out[16])
{
    // The product is gathered in a local array because translate and scale pass the same matrix as
    // input and output.
    float r[16];
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k)
                s += a[k * 4 + row] * b[c * 4 + k];
            r[c * 4 + row] = s;
        }
    std::copy(r, r + 16, out);
}

void identity(float m[16])
{
    std::fill(m, m + 16, 0.0f);
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

void translate(float m[16], float x, float y, float z)
{
    float t[16];
    identity(t);
    t[12] = x;
    t[13] = y;
    t[14] = z;
    // Multiplying on the right makes the shift act in the axes the matrix has already set up, so
    // points are shifted before the earlier steps apply to them.
    multiply(m, t, m);
}

void scale(float m[16], float x, float y, float z)
{
    float s[16];
    identity(s);
    s[0] = x;
    s[5] = y;
    s[10] = z;
    multiply(m, s, m);
}

float logScale(float scale)
{
    return std::log10(scale);
}

} // namespace

View3DWidget::View3DWidget(QWidget* parent)
    : QOpenGLWidget(parent),
      mController(std::make_unique<View3DController>(
          0.8f, View3D::unitquaternion(static_cast<float>(M_PI / 4.0), View3D::vec3(1.0f, 0.0f, 0.3f))))
{
    // Fixed-function drawing with display lists needs a compatibility context.
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setVersion(2, 1);
    format.setDepthBufferSize(24);
    setFormat(format);
    setFocusPolicy(Qt::ClickFocus);
    // Moves without a pressed button are needed too, for the cross-hair and the idle cursor.
    setMouseTracking(true);
    mFadeTimer.start(25, this);
}

View3DWidget::~View3DWidget()
{
    // The base class destroys the context after this part of the object is gone.
    disconnect(mContextConnection);
    if (mGl && mListBase && context()) {
        makeCurrent();
        mGl->glDeleteLists(mListBase, kListCount);
        doneCurrent();
    }
}

// The image is kept as a plain pointer and has to stay alive while it is shown, whereas the
// transform and the colormap are copied. Neither this method nor setRegion asks for a repaint.
void View3DWidget::setImage(OstrelNative::RawImage* image, const OstrelNative::ImageTransform* transform,
                            const OstrelNative::ImageColormap* colormap, const QRect& region)
{
    mImage = image;
    mTransform = transform ? std::make_unique<OstrelNative::ImageTransform>(*transform) : nullptr;
    mColormap = colormap ? std::make_unique<OstrelNative::ImageColormap>(*colormap) : nullptr;
    mZMin = 0;
    mZMax = 0;
    if (mImage && mImage->accessor()) {
        uint16_t low = 0;
        uint16_t high = 0;
        mImage->minMax(low, high);
        // The lower limit stays 0, so heights are measured from zero: values from 1000 to 3000
        // stand on a plinth of 1000 units.
        mZMax = high;
    }
    setRegion(region);
}

void View3DWidget::setRegion(const QRect& region)
{
    deleteLists();
    if (!mImage || mImage->width() <= 0 || mImage->height() <= 0) {
        mRegion = QRect();
        mSampledWidth = mSampledHeight = 0;
        return;
    }
    const int lastColumn = mImage->width() - 1;
    const int lastRow = mImage->height() - 1;
    const int left = std::clamp(region.left(), 0, lastColumn);
    const int top = std::clamp(region.top(), 0, lastRow);
    const int right = std::clamp(region.right(), left, lastColumn);
    const int bottom = std::clamp(region.bottom(), top, lastRow);
    // The four edges are read before this write, which matters because setScaleAndResample passes
    // mRegion itself as the argument.
    mRegion = QRect(QPoint(left, top), QPoint(right, bottom));

    mSampledWidth = mRegion.width();
    mSampledHeight = mRegion.height();
    // A flat image has no height range: its relief is flat, not undefined.
    const int range = std::max(mZMax - mZMin, 1);
    mZUnit = mZScale / static_cast<float>(range);
    mStep = 1;
    // Halving the counts while doubling the step keeps the samples inside the region. Two rounds
    // take 1000 x 600 to 250 x 150, with a step of 4 and 0.36 of the height unit.
    while (mSampledHeight > kMaxSamples || mSampledWidth > kMaxSamples) {
        mSampledWidth /= 2;
        mSampledHeight /= 2;
        mZUnit *= 0.6f;
        mStep *= 2;
    }
    // A very thin region keeps at least one sample across.
    mSampledWidth = std::max(mSampledWidth, 1);
    mSampledHeight = std::max(mSampledHeight, 1);
    // The samples together span 2 units in y whatever the image size, which the projection in
    // drawRelief counts on.
    mXyUnit = 2.0f / static_cast<float>(mSampledHeight);
    // The normals depend on the region, the step and the height unit; an empty vector makes the
    // next paint compute them again.
    mNormals.clear();
}

// Clears flags without any GL call, so it can run before initializeGL and without a current
// context.
void View3DWidget::deleteLists()
{
    // Redefining a list replaces it; the next paint builds what it needs.
    mSceneListBuilt = false;
    std::fill(std::begin(mReliefBuilt), std::end(mReliefBuilt), false);
}

double View3DWidget::knobPosition(float scale)
{
    // The position is linear in the logarithm, 0 at kMinScale and 1 at kMaxScale, so equal knob
    // distances multiply the scale by equal factors.
    return (logScale(scale) - logScale(kMinScale)) / (logScale(kMaxScale) - logScale(kMinScale));
}

bool View3DWidget::imagePointAt(const QPoint& p, QPoint& imagePoint) const
{
    if (!mImage || p.x() < 0 || p.y() < 0 || width() <= 0 || height() <= 0)
        return false;
    // The rotation plays no part: the widget is treated as the flat region stretched over it. With
    // left edge 10, 250 samples, step 4 and a widget 500 pixels wide, x = 100 gives sample 50 and
    // column 210.
    const int64_t column = mRegion.left() + int64_t{mStep} * (int64_t{mSampledWidth} * p.x() / width());
    const int64_t row = mRegion.top() + int64_t{mStep} * (int64_t{mSampledHeight} * p.y() / height());
    if (column >= mImage->width() || row >= mImage->height())
        return false;
    imagePoint = QPoint(static_cast<int>(column), static_cast<int>(row));
    return true;
}

// ---- slots -------------------------------------------------------------------

void View3DWidget::closeView()
{
    // The flags steer timerEvent, which lowers mFade tick by tick and emits closeDone at zero.
    mFadingIn = false;
    mFadingOut = true;
}

void View3DWidget::transparentDisplay(bool on)
{
    if (mTransparent == on)
        return;
    mTransparent = on;
    // The scene set-up and the vertex colours differ between the two modes.
    deleteLists();
    update();
}

void View3DWidget::scalingFactor(float scale)
{
    // Stores the factor and no more. mZUnit is derived from it in setRegion, so the heights follow
    // with the next call there.
    mZScale = scale;
}

void View3DWidget::showCrossHair(bool on)
{
    mCrossHairShown = on;
}

void View3DWidget::colormapChanged(const OstrelNative::ImageColormap* colormap)
{
    mColormap = colormap ? std::make_unique<OstrelNative::ImageColormap>(*colormap) : nullptr;
    // The colours are compiled into the relief lists, which therefore have to be built anew; the
    // normals stay valid.
    deleteLists();
    update();
}

// ---- drawing -----------------------------------------------------------------

void View3DWidget::initializeGL()
{
    // If the context offers no 2.1 functions mGl stays null, and painting then does nothing.
    mGl = context() ? context()->versionFunctions<QOpenGLFunctions_2_1>() : nullptr;
    if (mGl && !mGl->initializeOpenGLFunctions())
        mGl = nullptr;
    deleteLists();
    if (!mGl)
        return;
    mListBase = mGl->glGenLists(kListCount);
    buildConeList();
    // A new context (the widget moved to another window) needs its lists again.
    disconnect(mContextConnection);
    // Clearing mGl and mListBase keeps paints and the destructor from using lists of a context
    // that is gone, until initializeGL runs for the next one.
    mContextConnection = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
        if (mGl && mListBase) {
            makeCurrent();
            mGl->glDeleteLists(mListBase, kListCount);
            doneCurrent();
        }
        mGl = nullptr;
        mListBase = 0;
    });
}

void View3DWidget::resizeGL(int w, int h)
{
    if (mFirstResize) {
        mFirstResize = false;
        // Fixed once, from the shorter side of the widget. drawRelief divides the current sample
        // count by it, so a sample keeps its size on the screen when the region changes. Zero,
        // when there is no image yet, makes drawRelief fall back to mSampledHeight.
        mReferenceSamples = h < w ? mSampledHeight : mSampledWidth;
    }
    viewportWidth = w;
    viewportHeight = h;
}

uint16_t View3DWidget::samplePixel(const uint16_t* const* rows, int j, int i) const
{
    return rows[i][mRegion.left() + j * mStep];
}

void View3DWidget::computeNormals()
{
    const int sw = mSampledWidth;
    const int sh = mSampledHeight;
    mNormals.assign(static_cast<std::size_t>(sw) * sh * 3, 0.0f);
    const OstrelNative::RawImageConstClaim claim(*mImage);
    const int lastColumn = mImage->width() - 1;
    const int lastRow = mImage->height() - 1;
    for (int i = 0; i < sh; ++i) {
        const int r = mRegion.top() + i * mStep;
        const int above = std::max(r - 1, 0);
        const int below = std::min(r + 1, lastRow);
        for (int j = 0; j < sw; ++j) {
            const int c = mRegion.left() + j * mStep;
            // At the image border the pixel stands in for its missing neighbour; right - left is
            // then 1 instead of 2, which keeps the slope correct. Neighbours are one image pixel
            // apart even for a larger step, hence the division by mStep below.
            const int left = std::max(c - 1, 0);
            const int right = std::min(c + 1, lastColumn);
            // Tangents along the columns and down the rows (rows run toward -y).
            const View3D::vec3 tx(mXyUnit * (right - left) / mStep, 0.0f,
                                  mZUnit * (float(claim.pixel(right, r)) - float(claim.pixel(left, r))));
            const View3D::vec3 ty(0.0f, -mXyUnit * (below - above) / mStep,
                                  mZUnit * (float(claim.pixel(c, below)) - float(claim.pixel(c, above))));
            // On flat ground this product points straight down, and the sign test below turns it
            // up. An image one pixel wide or high gives a zero product and takes the upward
            // fallback.
            View3D::vec3 n = tx.cross(ty).orIfTiny({0.0f, 0.0f, 1.0f});
            n.normalize();
            if (n.z < 0.0f)
                n = -n;
            float* out = &mNormals[(static_cast<std::size_t>(i) * sw + j) * 3];
            out[0] = n.x;
            out[1] = n.y;
            out[2] = n.z;
        }
    }
}

void View3DWidget::buildSceneList()
{
    mGl->glNewList(mListBase + kSceneList, GL_COMPILE);
    // The grid with its rim spans mSampledWidth + 1 by mSampledHeight + 1 cells of size 2 /
    // mSampledHeight. Moving by half of that puts its middle at the origin, the point it is turned
    // about.
    mGl->glTranslatef(-(mSampledWidth + 1.0f) / mSampledHeight, (mSampledHeight + 1.0f) / mSampledHeight, 0.0f);
    // The matching glPopMatrix stands in drawRelief after the relief is drawn, so a paint has to
    // call this list exactly once.
    mGl->glPushMatrix();
    if (mTransparent) {
        mGl->glEnable(GL_BLEND);
        mGl->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        mGl->glDisable(GL_CULL_FACE);
    }
    mGl->glEndList();
    mSceneListBuilt = true;
}

// The cone stands on its tip at the origin and widens upward, so a translation to a surface point
// makes the tip touch it. Nothing in it depends on the image, so once per context is enough.
void View3DWidget::buildConeList()
{
    constexpr int kSlices = 15;
    constexpr int kStacks = 5;
    constexpr float kRadius = 0.07f;
    constexpr float kHeight = 0.3f;
    // The slope of the side gives every side normal the same tilt.
    const float side = std::sqrt(kRadius * kRadius + kHeight * kHeight);
    const float nz = -kRadius / side;
    const float nr = kHeight / side;
    mGl->glNewList(mListBase + kConeList, GL_COMPILE);
    mGl->glColor4ub(0, 255, 0, 255);
    for (int s = 0; s < kStacks; ++s) {
        const float z0 = kHeight * s / kStacks;
        const float z1 = kHeight * (s + 1) / kStacks;
        const float r0 = kRadius * s / kStacks;
        const float r1 = kRadius * (s + 1) / kStacks;
        mGl->glBegin(GL_QUAD_STRIP);
        // One step more than kSlices repeats the first angle and closes the ring.
        for (int k = 0; k <= kSlices; ++k) {
            const float a = static_cast<float>(2.0 * M_PI * k / kSlices);
            const float ca = std::cos(a);
            const float sa = std::sin(a);
            mGl->glNormal3f(nr * ca, nr * sa, nz);
            mGl->glVertex3f(r1 * ca, r1 * sa, z1);
            mGl->glVertex3f(r0 * ca, r0 * sa, z0);
        }
        mGl->glEnd();
    }
    mGl->glNormal3f(0.0f, 0.0f, 1.0f);
    mGl->glBegin(GL_TRIANGLE_FAN);
    mGl->glVertex3f(0.0f, 0.0f, kHeight);
    for (int k = 0; k <= kSlices; ++k) {
        const float a = static_cast<float>(2.0 * M_PI * k / kSlices);
        mGl->glVertex3f(kRadius * std::cos(a), kRadius * std::sin(a), kHeight);
    }
    mGl->glEnd();
    mGl->glEndList();
}

// Compiles surface, walls and base for one of eight drawing orders. Orders 1 to 4 lay strips along
// the rows, starting at the top left, top right, bottom left and bottom right corner; 5 to 8 start
// at the same corners with strips along the columns. Opaque drawing can use order 1 from any side
// because of the depth test, but blending needs the far triangles first.
void View3DWidget::buildReliefList(int order)
{
    if (mNormals.empty())
        computeNormals();
    const int sw = mSampledWidth;
    const int sh = mSampledHeight;
    const OstrelNative::RawImageConstClaim claim(*mImage);
    std::vector<const uint16_t*> rows(static_cast<std::size_t>(sh));
    for (int i = 0; i < sh; ++i)
        rows[static_cast<std::size_t>(i)] = claim.row(mRegion.top() + i * mStep);
    const float u = mXyUnit;

    auto colourOf = [this](uint16_t value) {
        if (mTransparent)
            return;
        // Without a transform the high byte is the display value, so 0x8000 shows as 128.
        const int index = mTransform ? mTransform->displayValue(value) : (value >> 8);
        if (mColormap)
            mGl->glColor4ub(mColormap->red(index), mColormap->green(index), mColormap->blue(index), 255);
        else
            mGl->glColor4ub(index, index, index, 255);
    };
    auto heightOf = [this](uint16_t value) { return (static_cast<float>(value) - mZMin) * mZUnit; };
    // Vertex (b, k) of the grid with the border samples repeated once on every side.
    auto vertex = [&](int b, int k) {
        // Four samples give six columns: b = 0 to 5 reads samples 0, 0, 1, 2, 3, 3. The repeated
        // samples form a rim one cell wide.
        const int j = std::clamp(b - 1, 0, sw - 1);
        const int i = std::clamp(k - 1, 0, sh - 1);
        const uint16_t value = samplePixel(rows.data(), j, i);
        const float* n = &mNormals[(static_cast<std::size_t>(i) * sw + j) * 3];
        mGl->glNormal3f(n[0], n[1], n[2]);
        colourOf(value);
        mGl->glVertex3f(b * u, -k * u, heightOf(value));
    };
    const int columns = sw + 2;
    const int rowCount = sh + 2;

    mGl->glNewList(mListBase + kReliefList + order, GL_COMPILE);
    if (order <= 4) {
        const bool topDown = order <= 2;
        const bool leftToRight = order == 1 || order == 3;
        for (int n = 0; n < rowCount - 1; ++n) {
            // A strip joins rows k and k + 1, so with 6 rows the bottom-up order runs k from 4
            // down to 0.
            const int k = topDown ? n : rowCount - 2 - n;
            mGl->glBegin(GL_TRIANGLE_STRIP);
            for (int m = 0; m < columns; ++m) {
                // The vertex order keeps every triangle facing up.
                if (leftToRight) {
                    vertex(m, k);
                    vertex(m, k + 1);
                } else {
                    const int b = columns - 1 - m;
                    vertex(b, k + 1);
                    vertex(b, k);
                }
            }
            mGl->glEnd();
        }
    } else {
        const bool leftToRight = order == 5 || order == 7;
        const bool topDown = order <= 6;
        for (int n = 0; n < columns - 1; ++n) {
            const int b = leftToRight ? n : columns - 2 - n;
            mGl->glBegin(GL_TRIANGLE_STRIP);
            for (int m = 0; m < rowCount; ++m) {
                if (topDown) {
                    vertex(b + 1, m);
                    vertex(b, m);
                } else {
                    const int k = rowCount - 1 - m;
                    vertex(b, k);
                    vertex(b + 1, k);
                }
            }
            mGl->glEnd();
        }
    }

    // The walls, from the border samples down to the base, each facing out.
    auto wallVertex = [&](int b, int k, bool top) {
        // The clamping matches that of the surface vertices, so the top of the wall meets the rim
        // without a gap.
        const int j = std::clamp(b - 1, 0, sw - 1);
        const int i = std::clamp(k - 1, 0, sh - 1);
        const uint16_t value = samplePixel(rows.data(), j, i);
        colourOf(value);
        mGl->glVertex3f(b * u, -k * u, top ? heightOf(value) : kBaseZ);
    };
    mGl->glNormal3f(0.0f, 1.0f, 0.0f);
    mGl->glBegin(GL_TRIANGLE_STRIP);
    for (int b = 0; b < columns; ++b) {
        wallVertex(b, 0, false);
        wallVertex(b, 0, true);
    }
    mGl->glEnd();
    mGl->glNormal3f(0.0f, -1.0f, 0.0f);
    mGl->glBegin(GL_TRIANGLE_STRIP);
    // Top and bottom swap places compared with the opposite wall. That reverses the winding, so
    // the outer side is again the one that culling keeps.
    for (int b = 0; b < columns; ++b) {
        wallVertex(b, rowCount - 1, true);
        wallVertex(b, rowCount - 1, false);
    }
    mGl->glEnd();
    mGl->glNormal3f(-1.0f, 0.0f, 0.0f);
    mGl->glBegin(GL_TRIANGLE_STRIP);
    for (int k = 0; k < rowCount; ++k) {
        wallVertex(0, k, true);
        wallVertex(0, k, false);
    }
    mGl->glEnd();
    mGl->glNormal3f(1.0f, 0.0f, 0.0f);
    mGl->glBegin(GL_TRIANGLE_STRIP);
    for (int k = 0; k < rowCount; ++k) {
        wallVertex(columns - 1, k, false);
        wallVertex(columns - 1, k, true);
    }
    mGl->glEnd();

    // The base plate, facing down.
    const float x1 = (sw + 1) * u;
    // Rows run toward negative y. The corners below go clockwise as seen from above, which makes
    // the underside the front face.
    const float y1 = -(sh + 1) * u;
    mGl->glColor4ub(128, 128, 128, 255);
    mGl->glNormal3f(0.0f, 0.0f, -1.0f);
    mGl->glBegin(GL_QUADS);
    mGl->glVertex3f(0.0f, 0.0f, kBaseZ);
    mGl->glVertex3f(x1, 0.0f, kBaseZ);
    mGl->glVertex3f(x1, y1, kBaseZ);
    mGl->glVertex3f(0.0f, y1, kBaseZ);
    mGl->glEnd();
    mGl->glEndList();
    mReliefBuilt[order] = true;
    ++mReliefBuilds;
}

int View3DWidget::transparentOrder() const
{
    // The four probe points around the centre, numbered 1 to 4; the two
    // farthest from the eye tell from which side to draw back to front.
    const float probes[4][2] = {{-0.01f, 0.01f}, {0.01f, 0.01f}, {-0.01f, -0.01f}, {0.01f, -0.01f}};
    int index[4] = {0, 1, 2, 3};
    float eyeZ[4];
    for (int p = 0; p < 4; ++p)
        eyeZ[p] = mModelView[2] * probes[p][0] + mModelView[6] * probes[p][1] + mModelView[14];
    // Farther points have the more negative eye z.
    std::stable_sort(index, index + 4, [&eyeZ](int a, int b) { return eyeZ[a] < eyeZ[b]; });
    const int first = index[0] + 1;
    const int second = index[1] + 1;
    // Probes 1 and 2 lie on the upper side, 3 and 4 on the lower. If one of these pairs is
    // farthest, strips along the rows fit; a left or right pair differs by 2 and selects the
    // column orders, so 1 followed by 3 gives 5. Seen straight from above all depths tie, and the
    // stable sort leaves 1 and 2 in front, giving order 1.
    return std::abs(first - second) <= 1 ? first : first + 4;
}

QPoint View3DWidget::crossHairImagePoint(bool& found) const
{
    QPoint point;
    found = imagePointAt(mCrossHairPos, point);
    return point;
}

void View3DWidget::paintGL()
{
    // The slider needs the GL state and matrices back as they were, which drawRelief sees to
    // before it returns true.
    if (drawRelief(devicePixelRatioF()))
        paintSlider();
}

QImage View3DWidget::renderOffscreen(const QSize& size)
{
    if (size.width() <= 0 || size.height() <= 0 || !context() || !mGl)
        return QImage();
    makeCurrent();
    QImage picture;
    {
        // The inner block destroys the buffer while the context is still current.
        QOpenGLFramebufferObject buffer(size, QOpenGLFramebufferObject::CombinedDepthStencil);
        if (buffer.isValid() && buffer.bind()) {
            // drawRelief reads its size from these members, so they are lent to the picture and
            // then put back. The controller gets the widget's size again as well, or later mouse
            // points would be scaled by the picture's size.
            const int keptWidth = viewportWidth;
            const int keptHeight = viewportHeight;
            viewportWidth = size.width();
            viewportHeight = size.height();
            drawRelief(1.0);
            mGl->glFinish();
            picture = buffer.toImage();
            buffer.release();
            viewportWidth = keptWidth;
            viewportHeight = keptHeight;
            mController->setViewportSize(viewportWidth, viewportHeight);
        }
    }
    // Later paints of the widget go to its own frame buffer again.
    QOpenGLFramebufferObject::bindDefault();
    doneCurrent();
    return picture;
}

bool View3DWidget::drawRelief(qreal ratio)
{
    // This exit comes before the attribute and matrix pushes, so there is nothing to pop.
    if (!mGl || !mImage || mSampledWidth <= 0 || mSampledHeight <= 0) {
        if (mGl) {
            mGl->glClearColor(background.redF(), background.greenF(), background.blueF(), 0.0f);
            mGl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        }
        return false;
    }
    QOpenGLFunctions_2_1* gl = mGl;
    gl->glPushAttrib(GL_ALL_ATTRIB_BITS);
    gl->glMatrixMode(GL_PROJECTION);
    gl->glPushMatrix();
    gl->glMatrixMode(GL_MODELVIEW);
    gl->glPushMatrix();

    gl->glClearColor(background.redF(), background.greenF(), background.blueF(), 0.0f);
    gl->glEnable(GL_DEPTH_TEST);
    gl->glEnable(GL_LIGHT0);
    gl->glEnable(GL_COLOR_MATERIAL);
    gl->glEnable(GL_CULL_FACE);
    gl->glShadeModel(GL_SMOOTH);
    mController->setViewportSize(viewportWidth, viewportHeight);

    // At fade 0 the ambient light is 1 and the diffuse light 0, which shows the flat picture
    // unshaded; at fade 1 both are 0.5 and the slopes become visible.
    const float a = static_cast<float>(mFade / 2.0);
    const GLfloat ambient[4] = {1.0f - a, 1.0f - a, 1.0f - a, 1.0f};
    const GLfloat diffuse[4] = {a, a, a, 1.0f};
    gl->glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    gl->glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    gl->glEnable(GL_LIGHTING);
    // The viewport members are in widget units; ratio turns them into device pixels.
    gl->glViewport(0, 0, static_cast<GLsizei>(viewportWidth * ratio), static_cast<GLsizei>(viewportHeight * ratio));
    gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // Projection: the relief fills the height of a wide view and the width of a tall one.
    const double w = std::max(viewportWidth, 1);
    const double h = std::max(viewportHeight, 1);
    const double xExtent = w > h ? w / h : 1.0;
    const double yExtent = w > h ? 1.0 : h / w;
    const int reference = mReferenceSamples > 0 ? mReferenceSamples : mSampledHeight;
    // The near plane is at 1 and the relief at distance 4, so half the visible height there is 4 *
    // yExtent / d. In a wide view with equal sample counts, fade 0 gives d = 4 and a half height
    // of 1, which the 2 unit picture fills exactly. At fade 1, d is 3 and a margin appears around
    // it.
    const double d = (4.0 - mFade) * mSampledHeight / reference;
    gl->glMatrixMode(GL_PROJECTION);
    gl->glLoadIdentity();
    gl->glFrustum(-xExtent / d, xExtent / d, -yExtent / d, yExtent / d, 1.0, 10.0);

    // Model view, kept on the CPU too for the probe points.
    float modelView[16];
    identity(modelView);
    translate(modelView, 0.0f, 0.0f, -4.0f);
    float rotation[16];
    if (mFade < 1.0) {
        // Unfolding: the same axis, a part of the angle, the heights squeezed.
        const View3D::unitquaternion& q = mController->rotation;
        const View3D::vec3 axis = q.vector().orIfTiny({1.0f, 0.0f, 0.0f});
        View3D::unitquaternion(q.angle() * static_cast<float>(mFade), axis).toMatrix(rotation);
        multiply(modelView, rotation, modelView);
        scale(modelView, 1.0f, 1.0f, static_cast<float>(mFade));
        // Squeezing the heights changes the length of the normals, and lighting needs unit length.
        gl->glEnable(GL_NORMALIZE);
    } else {
        mController->rotation.toMatrix(rotation);
        multiply(modelView, rotation, modelView);
    }
    // Coming after the rotation, the offset follows the relief's own height axis and not the
    // screen.
    translate(modelView, 0.0f, 0.0f, mZOffset);
    // transparentOrder takes its depths from this copy, so it has to be stored before the order is
    // chosen.
    std::copy(modelView, modelView + 16, mModelView);
    gl->glMatrixMode(GL_MODELVIEW);
    gl->glLoadMatrixf(modelView);

    if (!mSceneListBuilt) {
        if (mNormals.empty())
            computeNormals();
        buildSceneList();
    }
    if (!mTransparent) {
        gl->glEnable(GL_NORMALIZE);
        gl->glCallList(mListBase + kSceneList);
    }

    if (mColormap && mColormap->isDefault() && !mTransparent) {
        const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        gl->glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
        // Here the vertex colour feeds the ambient part alone, so the shading is as strong on dark
        // values as on bright ones; in the other branch it scales both parts.
        gl->glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT);
    } else {
        gl->glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    }

    int order = 1;
    if (mTransparent) {
        order = transparentOrder();
        gl->glCallList(mListBase + kSceneList);
    }
    if (!mReliefBuilt[order])
        buildReliefList(order);
    gl->glCallList(mListBase + kReliefList + order);
    mLastOrder = order;
    // Undoes the push inside the scene list but keeps its centring shift, so the cone below is
    // placed from the corner of the grid.
    gl->glPopMatrix();

    bool found = false;
    const QPoint point = crossHairImagePoint(found);
    if (mCrossHairShown && found && point.x() > 0 && point.y() > 0 && viewportWidth > 0 && viewportHeight > 0) {
        uint16_t value = 0;
        {
            const OstrelNative::RawImageConstClaim claim(*mImage);
            value = claim.pixel(point.x(), point.y());
        }
        // The pointer's share of the view becomes the same share of the grid, and the pixel value
        // gives the height at which the cone's tip lands.
        gl->glTranslatef(mXyUnit * mSampledWidth * mCrossHairPos.x() / viewportWidth,
                         -mXyUnit * mSampledHeight * mCrossHairPos.y() / viewportHeight,
                         (static_cast<float>(value) - mZMin) * mZUnit);
        gl->glCallList(mListBase + kConeList);
    }

    gl->glMatrixMode(GL_PROJECTION);
    gl->glPopMatrix();
    gl->glMatrixMode(GL_MODELVIEW);
    gl->glPopMatrix();
    gl->glPopAttrib();
    return true;
}

void View3DWidget::paintSlider()
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect track(width() / 2 - kTrackWidth / 2, height() - 20, kTrackWidth, 5);
    painter.setPen(Qt::white);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(track);
    const double t = knobPosition(mZScale);
    // The knob is 6 wide, so 3 is taken off to centre it: in a widget 400 wide the track starts at
    // 125, and t = 0.5 puts the knob at 197 to 203.
    const QRect knob(static_cast<int>(track.left() + kTrackWidth * t - 3), height() - 23, 6, 11);
    painter.setBrush(Qt::gray);
    painter.drawRect(knob);
    // The area that reacts to the mouse is 3 pixels larger on all sides. Presses and the idle
    // cursor test against it, so it follows the last painted knob.
    mKnobRect = knob.adjusted(-3, -3, 3, 3);
}

// ---- fade --------------------------------------------------------------------

void View3DWidget::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != mFadeTimer.timerId()) {
        QOpenGLWidget::timerEvent(event);
        return;
    }
    if (mFadingOut) {
        mFade -= 0.1;
        if (mFade <= 0.0) {
            // Repeated steps of 0.1 do not add up exactly, so the end value is set outright. From
            // a full fade, closing takes about a quarter of a second at 25 ms a tick.
            mFade = 0.0;
            mFadingOut = false;
            emit closeDone();
            return;
        }
    } else if (mFadingIn) {
        mFade += 0.1;
        if (mFade >= 1.0) {
            mFade = 1.0;
            mFadingIn = false;
        }
    } else {
        return;
    }
    update();
}

// ---- mouse and keys ----------------------------------------------------------

void View3DWidget::setScaleAndResample(float scale)
{
    mZScale = std::clamp(scale, kMinScale, kMaxScale);
    // Setting the same region again recomputes mZUnit and drops the normals and lists that were
    // made with the old scale.
    setRegion(mRegion);
    update();
    emit scaleZChanged(mZScale);
}

void View3DWidget::updateIdleCursor(const QPoint& pos)
{
    setCursor(mKnobRect.contains(pos) ? Qt::PointingHandCursor : Qt::OpenHandCursor);
}

void View3DWidget::mousePressEvent(QMouseEvent* event)
{
    mPressPos = event->pos();
    if (mKnobRect.contains(event->pos())) {
        // A press on the knob does not reach the controller, so stretching leaves the rotation
        // alone.
        mDraggingKnob = true;
        return;
    }
    setCursor(Qt::ClosedHandCursor);
    mController->beginDrag(event->pos());
    mZOffsetAtPress = mZOffset;
}

void View3DWidget::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->pos();
    if (mDraggingKnob) {
        // The knob moves by the distance since the last event, as mPressPos is renewed below: 15
        // pixels are a tenth of the track. setScaleAndResample clamps a result beyond either end.
        const double t = knobPosition(mZScale) + static_cast<double>(pos.x() - mPressPos.x()) / kTrackWidth;
        const double scale =
            std::pow(10.0, logScale(kMinScale) + (logScale(kMaxScale) - logScale(kMinScale)) * t);
        mPressPos = pos;
        setScaleAndResample(static_cast<float>(scale));
        return;
    }
    const Qt::MouseButtons buttons = event->buttons();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (buttons == Qt::NoButton) {
        updateIdleCursor(pos);
    } else if ((modifiers & Qt::ControlModifier) && (buttons & Qt::RightButton)) {
        // Counted from the press and not from the last move: 100 pixels upward at scale 1 raise
        // the relief by 0.2.
        mZOffset = (mPressPos.y() - pos.y()) * 0.002f * mZScale + mZOffsetAtPress;
        update();
    } else if ((buttons & Qt::LeftButton) && !(modifiers & (Qt::ControlModifier | Qt::MetaModifier))) {
        mController->drag(pos);
        update();
        const View3D::unitquaternion& q = mController->rotation;
        emit rotationChanged(q.x, q.y, q.z, q.w);
    }
    mCrossHairPos = QPoint(std::max(pos.x() - 1, 0), std::max(pos.y() - 1, 0));
    if (mCrossHairShown) {
        update();
        QPoint point;
        if (imagePointAt(mCrossHairPos, point))
            emit crossHairMoved(point.x(), point.y());
        else
            emit crossHairMoved(-1.0f, -1.0f);
    }
}

void View3DWidget::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->pos();
    if (mDraggingKnob) {
        mDraggingKnob = false;
        updateIdleCursor(pos);
        return;
    }
    setCursor(Qt::OpenHandCursor);
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    if (ctrl && event->button() == Qt::LeftButton) {
        // Applied on release, as a factor: 100 pixels upward multiply the scale by e, about 2.72,
        // and the same way down divides by it.
        setScaleAndResample(mZScale * std::exp((mPressPos.y() - pos.y()) / 100.0f));
    } else if (!ctrl && event->button() == Qt::RightButton && mImage) {
        QPoint from;
        QPoint to;
        if (!imagePointAt(mPressPos, from) || !imagePointAt(pos, to))
            return;
        const QPoint shift = from - to;
        // The region moves as far as the image lets it.
        const int dx = std::clamp(shift.x(), -mRegion.left(), mImage->width() - 1 - mRegion.right());
        // setRegion keeps the region inside the image, so the lower limit cannot exceed the upper
        // one, as clamp requires. Rows 20 to 59 of a 100 row image can move by -20 to 40, so a
        // shift of -30 becomes -20.
        const int dy = std::clamp(shift.y(), -mRegion.top(), mImage->height() - 1 - mRegion.bottom());
        setRegion(mRegion.translated(dx, dy));
        update();
        emit viewPanned(mRegion);
    }
}

void View3DWidget::keyPressEvent(QKeyEvent* event)
{
    mController->keyPress(event->key());
    if (event->key() == Qt::Key_C && event->modifiers() == Qt::NoModifier) {
        mCrossHairShown = !mCrossHairShown;
        QPoint point;
        // Listeners get -1, -1 both when the cross-hair is switched off and when it lies on no
        // image point.
        if (mCrossHairShown && imagePointAt(mCrossHairPos, point))
            emit crossHairMoved(point.x(), point.y());
        else
            emit crossHairMoved(-1.0f, -1.0f);
    }
    update();
    // The window's own shortcuts see the key too.
    event->ignore();
}
