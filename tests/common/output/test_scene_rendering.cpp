// Off-screen rendering of a document image: the scale of the image item, the
// region held to the image, the colours of the view's transform and colormap
// read anew at every rendering, the overlay layers the parameters ask for,
// the pens, the frame, and a scene that leaves its controllers when it goes.
#include "output/DocImageParamHelper.h"
#include "output/GraphicsImageItem.h"
#include "output/SceneRendering.h"

#include "controllers/AnnotationController.h"
#include "document/AnnotationData.h"
#include "controllers/LaneAndBandController.h"
#include "document/ScanDataItem.h"
#include "controllers/VolumeController.h"
#include "items/AnnotationText.h"
#include "items/GraphicsLaneFrameItem.h"
#include "items/GraphicsVolumeItem.h"
#include "settings/FKSettings.h"
#include "views/ImageZoomViewWidget.h"

#include "image/ImageColormap.h"
#include "image/RawImage.h"
#include "volumes/Volume.h"

#include "../document/DocumentFixtures.h"
#include "../views/ViewTestTools.h"
#include "TemporaryHome.h"

#include <QGraphicsRectItem>
#include <QPen>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

using OstrelNative::ImageSize;
using OstrelNative::PixelRect;

namespace {

int itemsOfType(const QGraphicsScene& scene, int type)
{
    int n = 0;
    for (const QGraphicsItem* item : scene.items())
        n += item->type() == type;
    return n;
}

// A gel document shown whole in a zoom view.
struct ShownGel
{
    TemporaryHome home;
    std::unique_ptr<ScanDataItem> document;
    std::unique_ptr<ImageZoomViewWidget> view;

    explicit ShownGel(int width = 160, int height = 90, int lanes = 2)
    {
        FKSettings().initDefaults();
        LumistoTest::SyntheticGelOptions options;
        options.width = width;
        options.height = height;
        options.laneCount = lanes;
        options.laneWidth = std::min(60.0f, width / (lanes + 1.0f));
        options.laneSpacing = width / (lanes + 0.5f);
        document = LumistoTest::documentOnGel(options);
        view = std::make_unique<ImageZoomViewWidget>();
        view->showChannel(*document, 0);
        ViewTest::setViewportSize(*view, QSize(400, 300));
        view->fitInWindow();
        view->viewport()->repaint();
    }
    ~ShownGel()
    {
        view.reset();
        document.reset();
    }

    void setFlags(bool on)
    {
        DisplaySettings display = document->displaySettings();
        display.showAnnotations = display.showLaneFrame = display.showLanes = display.showBands = on;
        display.showLaneLabels = display.showBandsAttributes = display.showVolumes = on;
        document->setDisplaySettings(display);
    }

    uint16_t value(int x, int y) const
    {
        const OstrelNative::RawImageConstClaim claim(*document->channelImage(0)->rawImage());
        return claim.row(y)[x];
    }
};

} // namespace

TEST(SceneRendering, ScaleOfTheImageItem)
{
    const PixelRect image{0, 899, 1599, 0};
    const struct
    {
        QSize requested;
        double scale;
    } cases[] = {
        {QSize(-1, -1), 1.0},
        {QSize(4800, 2700), 3.0},
        // 6,667 x 3,750 would hold 25,000,000 pixels.
        {QSize(9600, 5400), std::sqrt(25000000.0 / 1440000.0)},
        {QSize(1200, 700), 1.0},
        // The tighter side rules.
        {QSize(3200, 5400), 2.0},
        // Far beyond the cap: counted without overflow.
        {QSize(2000000000, 2000000000), std::sqrt(25000000.0 / 1440000.0)},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(SceneRendering::chooseScale(c.requested, image), c.scale, 1e-9) << c.requested.width();
    // An image of 30,000,000 pixels is built below its own resolution, with
    // or without a request, rather than not at all.
    const PixelRect huge{0, 4999, 5999, 0};
    for (const QSize& requested : {QSize(-1, -1), QSize(2400, 3000), QSize(9600, 12000)})
        EXPECT_NEAR(SceneRendering::chooseScale(requested, huge), std::sqrt(25.0 / 30.0), 1e-9) << requested.width();

    // Overlays reaching past the image: the request covers all that is rendered.
    const struct
    {
        QSizeF extent;
        double scale;
    } reaching[] = {
        {QSizeF(3200, 900), 1.5},
        {QSizeF(1600, 2700), 1.0},
        // Inside the image, or none: the image alone is fitted.
        {QSizeF(800, 450), 3.0},
        {QSizeF(), 3.0},
    };
    for (const auto& c : reaching) {
        EXPECT_NEAR(SceneRendering::chooseScale(QSize(4800, 2700), image, c.extent), c.scale, 1e-9)
            << c.extent.width() << " x " << c.extent.height();
    }
}

TEST(SceneRendering, RegionIsHeldToTheImage)
{
    const ImageSize size{1600, 900};
    const struct
    {
        QRectF region;
        PixelRect pixels;   // left, bottom, right, top
        bool empty;
    } cases[] = {
        {QRectF(10.7, 20.2, 5.5, 3.3), {10, 23, 16, 20}, false},
        {QRectF(-10, -5, 50, 40), {0, 35, 40, 0}, false},
        {QRectF(1500, 800, 300, 300), {1500, 899, 1599, 800}, false},
        {QRectF(-100, -100, 2000, 2000), {0, 899, 1599, 0}, false},
        {QRectF(1700, 0, 10, 10), {}, true},
        {QRectF(-30, -30, 10, 10), {}, true},
    };
    for (const auto& c : cases) {
        const PixelRect r = SceneRendering::regionPixels(c.region, size);
        EXPECT_EQ(r.isEmpty(), c.empty) << c.region.x();
        if (!c.empty) {
            EXPECT_EQ(r, c.pixels) << r.left << ' ' << r.top << ' ' << r.right << ' ' << r.bottom;
        }
    }
}

TEST(SceneRendering, ImageItemBuiltAtTheRequestedSize)
{
    ShownGel gel;
    gel.setFlags(false);
    DocImageParamHelper params(gel.document.get(), gel.view.get());
    {
        SceneRendering scene(&params, gel.document.get());
        EXPECT_EQ(scene.scale(), 1.0);
        EXPECT_EQ(scene.renderedSize(), QSizeF(160, 90));
        EXPECT_EQ(scene.imageItem()->type(), 66431);
        EXPECT_EQ(scene.itemsBoundingRect(), QRectF(0, 0, 160, 90));
        // A smaller request never builds below the image's own resolution.
        EXPECT_EQ(SceneRendering(&params, gel.document.get(), 80, 45).renderedSize(), QSizeF(160, 90));
    }
    SceneRendering scene(&params, gel.document.get(), 480, 270);
    EXPECT_EQ(scene.scale(), 3.0);
    EXPECT_EQ(scene.renderedSize(), QSizeF(480, 270));
    // Still one image pixel per scene unit.
    EXPECT_EQ(scene.itemsBoundingRect(), QRectF(0, 0, 160, 90));
    QPointF actual;
    const QPixmap picture = scene.renderPixmap(3.0, 3.0, &actual);
    EXPECT_EQ(picture.size(), QSize(480, 270));
    EXPECT_EQ(actual, QPointF(3.0, 3.0));
    const QPixmap half = scene.render(0.5, 0.5, QRectF(0, 0, 55, 33), &actual);
    EXPECT_EQ(half.size(), QSize(27, 16));
    EXPECT_EQ(actual, QPointF(27.0 / 55.0, 16.0 / 33.0));

    // A region: the item sits at the region's first pixel and covers it.
    SceneRendering region(&params, gel.document.get(), QRectF(40.5, 20.5, 39.0, 29.0), 80, 60);
    EXPECT_EQ(region.pixelRect(), (PixelRect{40, 49, 79, 20}));
    EXPECT_EQ(region.scale(), 2.0);
    EXPECT_EQ(region.renderedSize(), QSizeF(80, 60));
    EXPECT_EQ(region.imageItem()->pos(), QPointF(40, 20));
    EXPECT_EQ(region.imageItem()->sceneBoundingRect(), QRectF(40, 20, 40, 30));
    EXPECT_EQ(region.renderPixmap(2.0, 2.0).size(), QSize(78, 58));
}

TEST(SceneRendering, ColoursFollowTheViewWithoutCaching)
{
    ShownGel gel;
    gel.setFlags(false);
    DocImageParamHelper params(gel.document.get(), gel.view.get());
    // The view shows the whole image.
    EXPECT_EQ(params.visibleRect(), (PixelRect{0, 89, 159, 0}));
    const QPoint probes[] = {{0, 0}, {40, 30}, {81, 45}, {159, 89}};
    auto expectViewColours = [&](const char* when) {
        SceneRendering scene(&params, gel.document.get());
        const QImage picture = scene.renderPixmap(1.0, 1.0).toImage();
        for (const QPoint& p : probes) {
            EXPECT_EQ(picture.pixel(p), gel.view->displayColour(gel.value(p.x(), p.y())))
                << when << ' ' << p.x() << ',' << p.y();
        }
        // Three times larger, the same colours at the same places (without
        // interpolation, each image pixel is a block of 3 x 3).
        const ViewTest::DeveloperOptions nearest(std::map<std::string, std::string>{{"HIRES_DISABLED", "1"}});
        SceneRendering large(&params, gel.document.get(), 480, 270);
        const QImage big = large.renderPixmap(3.0, 3.0).toImage();
        for (const QPoint& p : probes)
            EXPECT_EQ(big.pixel(p * 3 + QPoint(1, 1)), picture.pixel(p)) << when << ' ' << p.x() << ',' << p.y();
    };
    expectViewColours("as opened");

    OstrelNative::ImageTransformParameters contrast = gel.view->imageTransform();
    contrast.lowFraction = 0.05f;
    contrast.highFraction = 0.2f;
    contrast.gamma = 2.0;
    contrast.invert = true;
    gel.view->setImageTransform(contrast);
    gel.view->setImageColormap(OstrelNative::makeStandardColormap(OstrelNative::ImageColormapGenerator::Spectrum));
    EXPECT_EQ(params.imageTransform().parameters().lowFraction, 0.05f);
    EXPECT_TRUE(params.imageTransform().parameters().invert);
    EXPECT_EQ(params.imageColormap().name(), gel.view->colormap()->name());
    expectViewColours("after the view changed");

    // Zoomed in, the visible rectangle is the part the view shows.
    gel.view->setZoom(gel.view->currentZoom() * 2.0);
    gel.view->viewport()->repaint();
    const PixelRect visible = params.visibleRect();
    EXPECT_GT(visible.left, 0);
    EXPECT_LT(visible.right, 159);
    EXPECT_GT(visible.top, 0);
    EXPECT_LT(visible.bottom, 89);
}

TEST(DocImageParamHelper, LayersFollowTheDisplayFlags)
{
    ShownGel gel;
    DocImageParamHelper params(gel.document.get(), gel.view.get());
    const struct
    {
        void (*set)(DisplaySettings&);
        bool annotations, lanes, volumes;
    } cases[] = {
        {[](DisplaySettings&) {}, false, false, false},
        {[](DisplaySettings& d) { d.showAnnotations = true; }, true, false, false},
        {[](DisplaySettings& d) { d.showLaneFrame = true; }, false, true, false},
        {[](DisplaySettings& d) { d.showLanes = true; }, false, true, false},
        {[](DisplaySettings& d) { d.showBands = true; }, false, true, false},
        {[](DisplaySettings& d) { d.showLaneLabels = true; }, false, true, false},
        {[](DisplaySettings& d) { d.showBandsAttributes = true; }, false, true, false},
        // The legend alone draws no lane items.
        {[](DisplaySettings& d) { d.showMWLegend = true; }, false, false, false},
        {[](DisplaySettings& d) { d.showVolumes = true; }, false, false, true},
    };
    int row = 0;
    for (const auto& c : cases) {
        gel.setFlags(false);
        DisplaySettings display = gel.document->displaySettings();
        display.showMWLegend = false;
        c.set(display);
        gel.document->setDisplaySettings(display);
        EXPECT_EQ(params.showAnnotations(), c.annotations) << row;
        EXPECT_EQ(params.showLanesAndBands(), c.lanes) << row;
        EXPECT_EQ(params.showVolumes(), c.volumes) << row;
        ++row;
    }
}

// A gel with a lane frame, a text annotation and a volume.
struct AnalysedGel : ShownGel
{
    AnalysedGel() : ShownGel(800, 600, 6)
    {
        QString error;
        EXPECT_GE(document->laneAndBandController()->detectLanes(error, nullptr), 0) << error.toStdString();
        AnnotationData text(-1);
        text.setText(QStringLiteral("Sample A"));
        text.setTextPoint(QPointF(30, 40));
        document->annotationController()->createAnnotation(text, false);
        OstrelNative::Volume volume(-1, OstrelNative::Volume::ShapeRound, OstrelNative::Volume::KindUnknown);
        volume.moveTo({400, 300});
        volume.setRadius(20);
        document->volumeController()->addVolume(volume, VolumeUndo::AddRound);
    }

    bool registered(QGraphicsScene* scene) const
    {
        return document->annotationController()->scenes().contains(scene)
            || document->laneAndBandController()->scenes().contains(scene)
            || document->volumeController()->scenes().contains(scene);
    }
};

// A tiny gel with a text far below it, as lane labels and texts reach past a
// small crop: the image item is fitted to the whole of what is rendered, and
// no picture holds more pixels than its bound, however large the scale asked.
TEST(SceneRendering, PicturesOfFarReachingOverlaysStayBounded)
{
    ShownGel gel(16, 12, 1);
    gel.setFlags(true);
    AnnotationData text(-1);
    text.setText(QStringLiteral("look here"));
    text.setTextPoint(QPointF(12.5, 150.0));
    gel.document->annotationController()->createAnnotation(text, false);
    DocImageParamHelper params(gel.document.get(), gel.view.get());

    SceneRendering scene(&params, gel.document.get(), 1000, 2000);
    const QRectF bounds = scene.itemsBoundingRect();
    ASSERT_GT(bounds.height(), 150.0);
    const double fitted = std::min(1000.0 / std::max(bounds.width(), 16.0), 2000.0 / std::max(bounds.height(), 12.0));
    EXPECT_NEAR(scene.scale(), fitted, 1e-9);
    EXPECT_LE(scene.renderedSize().width() * scene.renderedSize().height(), 1000.0 * 2000.0);

    const struct
    {
        double scale;
        QRectF source;
        int64_t bound;
    } cases[] = {
        {50.0, bounds, 10000},
        // Far beyond what whole pixels can count.
        {1.0e300, bounds, 10000},
        // One side below a pixel once bounded keeps one pixel.
        {1.0e6, QRectF(0, 0, 1.0e-3, 1.0e3), 10000},
        {1.0e6, QRectF(0, 0, 1.0e3, 1.0e-3), 10000},
    };
    for (const auto& c : cases) {
        SceneRendering::resetLargestPicturePixels();
        QPointF reached;
        const QImage picture = scene.renderImage(c.scale, c.scale, c.source, &reached, c.bound);
        ASSERT_FALSE(picture.isNull()) << c.scale;
        const int64_t pixels = int64_t(picture.width()) * picture.height();
        EXPECT_LE(pixels, c.bound) << c.scale;
        EXPECT_GT(pixels, c.bound / 2) << c.scale;
        EXPECT_EQ(SceneRendering::largestPicturePixels(), pixels);
        // Coarser, and the factors reached say by how much.
        EXPECT_LT(reached.x(), c.scale);
        EXPECT_NEAR(reached.x(), picture.width() / c.source.width(), 1e-9);
        EXPECT_NEAR(reached.y(), picture.height() / c.source.height(), 1e-9);
    }
    // The same picture, only coarser: still the text far below the image.
    QPointF reached;
    const QImage bounded = scene.renderImage(360.8, 360.8, bounds, &reached, 40000);
    EXPECT_NEAR(reached.x() / reached.y(), 1.0, 0.05);
    int dark = 0;
    for (int y = bounded.height() * 3 / 4; y < bounded.height(); ++y) {
        for (int x = 0; x < bounded.width(); ++x)
            dark += qGray(bounded.pixel(x, y)) < 128;
    }
    EXPECT_GT(dark, 0);
}

TEST(SceneRendering, OverlaysComeFromTheControllersWhileTheSceneLives)
{
    AnalysedGel gel;
    DocImageParamHelper params(gel.document.get(), gel.view.get());
    {
        // All flags off: the bare image.
        gel.setFlags(false);
        SceneRendering bare(&params, gel.document.get());
        EXPECT_EQ(bare.items().size(), 1);
        EXPECT_FALSE(gel.registered(&bare));
    }
    gel.setFlags(true);
    auto scene = std::make_unique<SceneRendering>(&params, gel.document.get());
    EXPECT_EQ(itemsOfType(*scene, GraphicsLaneFrameItem::Type), 1);
    EXPECT_EQ(itemsOfType(*scene, AnnotationText::Type), 1);
    EXPECT_EQ(scene->items(Qt::AscendingOrder).size() > 3, true);
    EXPECT_EQ(scene->selectedItems().size(), 0);
    int volumes = 0;
    for (QGraphicsItem* item : scene->items())
        volumes += dynamic_cast<GraphicsVolumeItem*>(item) != nullptr;
    EXPECT_EQ(volumes, 1);
    EXPECT_EQ(scene->sceneRect(), scene->itemsBoundingRect());

    // Registered: a change of the model reaches the scene.
    AnnotationData second(-1);
    second.setText(QStringLiteral("Sample B"));
    second.setTextPoint(QPointF(300, 40));
    gel.document->annotationController()->createAnnotation(second, false);
    EXPECT_EQ(itemsOfType(*scene, AnnotationText::Type), 2);

    // Gone: the controllers forget it, and later changes do not reach into it.
    SceneRendering* dead = scene.get();
    scene.reset();
    EXPECT_FALSE(gel.registered(dead));
    gel.document->annotationController()->createAnnotation(second, false);
    OstrelNative::Volume volume(-1, OstrelNative::Volume::ShapeRound, OstrelNative::Volume::KindUnknown);
    volume.moveTo({200, 300});
    volume.setRadius(10);
    gel.document->volumeController()->addVolume(volume, VolumeUndo::AddRound);
    gel.document->laneAndBandController()->deleteAllLanes();
    gel.setFlags(false);
    gel.setFlags(true);
}

TEST(SceneRendering, PensAndFrame)
{
    AnalysedGel gel;
    DocImageParamHelper params(gel.document.get(), gel.view.get());
    for (bool keepPens : {false, true}) {
        SceneRendering scene(&params, gel.document.get(), -1, -1, keepPens, false);
        GraphicsVolumeItem* volume = nullptr;
        for (QGraphicsItem* item : scene.items()) {
            if (auto* v = dynamic_cast<GraphicsVolumeItem*>(item))
                volume = v;
        }
        ASSERT_NE(volume, nullptr);
        QPen wide = volume->pen();
        wide.setWidthF(4.0);
        volume->setPen(wide);
        scene.renderPixmap(0.25, 0.25);
        EXPECT_EQ(volume->pen().widthF(), keepPens ? 4.0 : 1.0);
        for (QGraphicsItem* item : scene.items()) {
            if (auto* shape = dynamic_cast<QAbstractGraphicsShapeItem*>(item); shape && !keepPens) {
                EXPECT_EQ(shape->pen().widthF(), 1.0);
                EXPECT_FALSE(shape->pen().isCosmetic());
            }
        }
    }

    SceneRendering plain(&params, gel.document.get());
    const QRectF bounds = plain.itemsBoundingRect();
    SceneRendering framed(&params, gel.document.get(), -1, -1, false, true);
    QGraphicsRectItem* frame = nullptr;
    for (QGraphicsItem* item : framed.items()) {
        if (item->type() == QGraphicsRectItem::Type)
            frame = static_cast<QGraphicsRectItem*>(item);
    }
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->rect(), bounds.adjusted(0, 0, -2, -2));
}
