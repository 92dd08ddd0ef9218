/*
 * Checks how the zoomable image view turns raw pixels into viewport colours, and how the rescaler
 * prepares the magnified copy used when zoomed in. View tests fix the viewport size, set an image,
 * zoom and centre it, then grab the viewport, which makes the view paint. Grabbed colours are
 * compared with values worked out from the view's own transform and colormap, and a render counter
 * shows whether a paint drew the picture anew. Rescaler tests build the magnified copy directly,
 * under developer options that switch it off, limit it or choose its technique.
 */
#include "ViewTestTools.h"

#include "ImageFixtures.h"
#include "document/ScanChannelData.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "image/RawImage.h"
#include "image/ViewMapper.h"
#include "views/ImageHiResViewRescaler.h"
#include "views/ImageZoomViewWidget.h"

#include <CImg.h>

#include <QImage>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

using namespace ViewTest;
using OstrelNative::ImageColormap;
using OstrelNative::ImageSize;
using OstrelNative::ImageTransform;
using OstrelNative::ImageTransformParameters;
using OstrelNative::RawImage;
using OstrelNative::ViewMapper;

namespace {

// Values that rise along x and y, so neighbours differ and interpolation shows.
std::unique_ptr<RawImage> ramp(int32_t w, int32_t h)
{
    // The remainder keeps every value below 4000, so no ramp pixel reaches the 4095 that counts as
    // saturated. The values wrap: in row 0, x = 108 gives 3996 and x = 109 gives 4033 - 4000 = 33.
    auto image = OstrelNative::createRawImage(ImageSize{w, h}, 4095);
    OstrelNative::RawImageClaim claim(*image);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            claim.setPixel(x, y, static_cast<uint16_t>((x * 37 + y * 101) % 4000));
    image->setDataCeiling(4095);
    return image;
}

// The view's colour for a value, from its own transform and colormap.
QRgb expectedColour(const ImageZoomViewWidget& view, uint16_t value)
{
    // The value is mapped to a level and the level indexes the three colour tables. This holds for
    // viewport pixels that show one image value, not for interpolated ones.
    const ImageTransform transform(*view.image());
    ImageTransform t(transform);
    t.setParameters(view.imageTransform());
    const int level = t.displayValue(value);
    const ImageColormap& map = *view.colormap();
    return qRgb(map.red(level), map.green(level), map.blue(level));
}

// The viewport pixel that holds the centre of image pixel (x, y).
QPoint viewportPixelOf(const QGraphicsView& view, int x, int y)
{
    // Adding 0.5 moves from the corner of the image pixel to its centre. floor() matters left of
    // or above the viewport: -0.4 becomes -1, while a plain cast would give 0 and place the point
    // inside.
    const QPointF p = view.viewportTransform().map(QPointF(x + 0.5, y + 0.5));
    return QPoint(static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y())));
}

// The centre is given in image pixels, so (200, 150) is the middle of a 400 x 300 image.
ViewMapper mapperAt(ImageSize image, ImageSize view, double zoom, float cx, float cy)
{
    ViewMapper m(image, view);
    m.setZoom(zoom);
    m.setCenter(cx, cy);
    return m;
}

} // namespace

TEST(ImageZoomView, EmptyViewIsGreyAndIgnoresTransforms)
{
    ImageZoomViewWidget view;
    setViewportSize(view, QSize(200, 150));
    QSignalSpy transforms(&view, &ImageZoomViewWidget::imageTransformChanged);
    EXPECT_FALSE(view.hasImage());

    // Without an image the gamma of 2 is not stored: the view still reports a gamma of 1, with
    // both cuts at 0, and sends no signal.
    ImageTransformParameters p;
    p.gamma = 2.0;
    view.setImageTransform(p);
    EXPECT_EQ(transforms.count(), 0);
    const ImageTransformParameters none = view.imageTransform();
    EXPECT_EQ(none.lowFraction, 0.0f);
    EXPECT_EQ(none.highFraction, 0.0f);
    EXPECT_EQ(none.gamma, 1.0);
    EXPECT_FALSE(none.invert);
    EXPECT_TRUE(none.highlightSaturated);

    const QImage shot = view.viewport()->grab().toImage();
    // The first and last points are opposite corners of the 200 x 150 viewport, and the other is
    // its middle.
    for (QPoint p : {QPoint(0, 0), QPoint(100, 75), QPoint(199, 149)})
        EXPECT_EQ(QColor(shot.pixel(p)), QColor(Qt::gray));
}

TEST(ImageZoomView, DrawnPixelsLieUnderTheirSceneCoordinates)
{
    // Pixel replication, so every covered viewport pixel shows one image value.
    DeveloperOptions options(std::map<std::string, std::string>{{"HIRES_DISABLED", "1"}});
    auto image = ramp(120, 90);
    ImageZoomViewWidget view;
    setViewportSize(view, QSize(301, 223)); // odd sizes: no half-pixel shift allowed
    view.setImage(image.get(), 0.0f, 0.0f, true);

    // At 0.5 a viewport pixel spans two image pixels, and at 7.5 an image pixel spans several
    // viewport pixels, so both directions of scaling are covered.
    for (double zoom : {0.5, 1.0, 3.0, 7.5}) {
        SCOPED_TRACE(zoom);
        view.setZoom(zoom);
        view.centerOnPoint(QPointF(61.3, 40.7), false);
        const QImage shot = view.viewport()->grab().toImage();
        const QTransform toScene = view.viewportTransform().inverted();
        OstrelNative::RawImageConstClaim claim(*image);
        for (int y = 10; y < 80; y += 13) {
            for (int x = 10; x < 110; x += 17) {
                // The viewport pixel that holds the image pixel's centre ...
                const QPoint at = viewportPixelOf(view, x, y);
                // At zoom 7.5 the 301 viewport pixels show only about 40 image columns, roughly 41
                // to 81, so many of the sampled points lie outside and are skipped.
                if (!view.viewport()->rect().contains(at))
                    continue;
                // ... shows the image pixel under its top-left corner: that pixel
                // itself whenever a viewport pixel is at most half an image pixel.
                const QPointF corner = toScene.map(QPointF(at));
                const int sx = static_cast<int>(std::floor(corner.x()));
                const int sy = static_cast<int>(std::floor(corner.y()));
                // At zoom 3 a viewport pixel is 1/3 image pixel wide, so the one holding the
                // centre x + 0.5 starts no earlier than x + 0.17 and floor() gives x. At zoom 1 it
                // may start in the pixel before, so only the colour is compared there.
                if (zoom >= 2.0) {
                    EXPECT_EQ(sx, x);
                    EXPECT_EQ(sy, y);
                }
                EXPECT_EQ(shot.pixel(at), expectedColour(view, claim.pixel(sx, sy))) << x << "," << y;
            }
        }
    }
}

TEST(ImageZoomView, RendersOnlyWhenSomethingChanged)
{
    auto image = ramp(400, 300);
    ImageZoomViewWidget view;
    setViewportSize(view, QSize(200, 150));
    view.setImage(image.get(), 0.0f, 0.0f, true);
    view.viewport()->grab();
    // Later counts are relative to this one, so the test does not depend on how many renderings
    // the setup took.
    const int first = view.renderCount();
    EXPECT_GE(first, 1);
    ASSERT_NE(view.displayImage(), nullptr);
    // The rendering covers the image's area on screen, not the whole image.
    EXPECT_LE(view.displayImage()->width(), 200);

    // Repainting with nothing changed has to reuse the rendering that is already there.
    view.viewport()->grab();
    view.viewport()->grab();
    EXPECT_EQ(view.renderCount(), first);

    QSignalSpy transforms(&view, &ImageZoomViewWidget::imageTransformChanged);
    // Exactly one change is made before each grab from here on, so each one must add exactly one
    // rendering.
    view.on_transformGammaChanged(2.0f);
    view.viewport()->grab();
    EXPECT_EQ(view.renderCount(), first + 1);
    ASSERT_EQ(transforms.count(), 1);
    EXPECT_DOUBLE_EQ(transforms.at(0).at(0).value<ImageTransformParameters>().gamma, 2.0);

    view.on_transformHighlightChanged(false); // changes the picture, announces nothing
    view.viewport()->grab();
    EXPECT_EQ(view.renderCount(), first + 2);
    EXPECT_EQ(transforms.count(), 1);

    view.setZoom(2.0);
    view.viewport()->grab();
    EXPECT_EQ(view.renderCount(), first + 3);
    // At zoom 2 the 400 x 300 image takes up 800 x 600 pixels in a 200 x 150 viewport, which
    // leaves room for the scroll to move the picture.
    view.scrollBy(10, 0);
    view.viewport()->grab();
    EXPECT_EQ(view.renderCount(), first + 4);
}

TEST(ImageZoomView, PanningZoomedInRendersAsAFreshViewWould)
{
    // The magnified copy's memory is reused from one rendering to the next.
    auto image = ramp(400, 300);
    ImageZoomViewWidget panned;
    setViewportSize(panned, QSize(160, 120));
    panned.setImage(image.get(), 0.0f, 0.0f, true);
    panned.setZoom(4.0);
    panned.centerOnPoint(QPointF(100, 100), false);
    // This grab is needed to fill the magnified copy at the first position; without it there would
    // be nothing left over that could leak into the second rendering.
    panned.viewport()->grab();
    panned.centerOnPoint(QPointF(230.5, 170.25), false);
    const QImage after = panned.viewport()->grab().toImage();

    // This view never had another position, so its picture is the reference. The comparison covers
    // the whole viewport, edges included.
    ImageZoomViewWidget fresh;
    setViewportSize(fresh, QSize(160, 120));
    fresh.setImage(image.get(), 0.0f, 0.0f, true);
    fresh.setZoom(4.0);
    fresh.centerOnPoint(QPointF(230.5, 170.25), false);
    EXPECT_EQ(after, fresh.viewport()->grab().toImage());
}

TEST(ImageZoomView, SecondImageKeepsOrResetsTheView)
{
    // The view is given bare pointers, so the images are declared before it and are destroyed
    // after it.
    auto a = ramp(400, 300);
    auto b = ramp(400, 300);
    auto c = ramp(200, 600);
    ImageZoomViewWidget view;
    setViewportSize(view, QSize(300, 200));
    view.setImage(a.get(), 0.0f, 0.0f, true);
    ImageTransformParameters p = view.imageTransform();
    p.gamma = 0.5;
    view.setImageTransform(p);
    view.setZoom(2.0);
    view.centerOnPoint(QPointF(100, 80), false);
    view.viewport()->grab();
    const QPointF anchor = view.imageAnchor();

    // With false as the last argument and an image of the same size, zoom, anchor and transform
    // all carry over to the new image.
    view.setImage(b.get(), 0.0f, 0.0f, false);
    view.viewport()->grab();
    EXPECT_DOUBLE_EQ(view.currentZoom(), 2.0);
    EXPECT_EQ(view.imageAnchor(), anchor);
    EXPECT_DOUBLE_EQ(view.imageTransform().gamma, 0.5);

    view.setImage(c.get(), 0.0f, 0.0f, false); // a new size resets, but the transform stays
    EXPECT_NEAR(view.currentZoom(), view.fitZoom(), 1e-9);
    EXPECT_DOUBLE_EQ(view.imageTransform().gamma, 0.5);

    view.clearImage();
    EXPECT_FALSE(view.hasImage());
    EXPECT_EQ(view.imageAnchor(), QPointF(0, 0));
    EXPECT_NE(view.colormap(), nullptr); // kept for the next image
}

TEST(ImageZoomView, SnapshotModeLeavesTheMarginsUnpainted)
{
    auto image = ramp(100, 100);
    ImageZoomViewWidget view;
    setViewportSize(view, QSize(300, 200));
    // A green brush sets the background apart from the grey the view paints itself, so the colour
    // at one margin pixel tells which of the two is seen.
    view.setBackgroundBrush(Qt::green);
    // A square image can fill at most 200 of the 300 columns. That leaves 50 on either side, so x
    // = 5 lies in the margin.
    view.setImage(image.get(), 0.0f, 0.0f, true);
    EXPECT_EQ(QColor(view.viewport()->grab().toImage().pixel(5, 100)), QColor(Qt::gray));
    view.fillMargins = false;
    EXPECT_EQ(QColor(view.viewport()->grab().toImage().pixel(5, 100)), QColor(Qt::green));
}

TEST(ImageZoomView, ColormapIsAppliedAndAnnounced)
{
    auto image = ramp(100, 100);
    ImageZoomViewWidget view;
    setViewportSize(view, QSize(120, 120));
    view.setImage(image.get(), 0.0f, 0.0f, true);
    view.setZoom(1.0); // one image pixel per viewport pixel, nothing interpolated
    QSignalSpy colormaps(&view, &ImageZoomViewWidget::imageColormapChanged);
    const ImageColormap spectrum = OstrelNative::makeStandardColormap(OstrelNative::ImageColormapGenerator::Spectrum);
    view.setImageColormap(spectrum);
    ASSERT_EQ(colormaps.count(), 1);
    const QImage shot = view.viewport()->grab().toImage();
    ASSERT_NE(view.displayImage(), nullptr);
    const QPoint at = viewportPixelOf(view, 50, 50);
    OstrelNative::RawImageConstClaim claim(*image);
    // expectedColour() reads the view's current colormap, so this also depends on
    // setImageColormap() having replaced the one set up with the image.
    EXPECT_EQ(shot.pixel(at), expectedColour(view, claim.pixel(50, 50)));
    // Saturated values take the map's last entry.
    EXPECT_EQ(view.displayColour(4095), qRgb(spectrum.red(255), spectrum.green(255), spectrum.blue(255)));
}

TEST(ImageZoomView, ShowsADocumentChannelWithItsKeptDisplayState)
{
    ScanDataItem document(QStringLiteral("Gel 1"));
    ScanImage* scanImage = ScanImage::newScanImage(300, 200, 4095, true);
    {
        auto values = ramp(300, 200);
        // The pixels are copied into the document's image, so the temporary ramp can go at the end
        // of this block.
        scanImage->rawImage()->copyPixels(*values);
    }
    scanImage->setSizeMm(150.0f, 100.0f);
    const ChannelNumber channel = document.addChannel(scanImage);
    // The display state is changed through this pointer before showChannel() is called, because
    // that call is what carries it over to the view.
    ScanChannelData* kept = document.channelData(channel);
    kept->transform.gamma = 0.5;
    kept->colormapName = QStringLiteral("Spectrum");

    ImageZoomViewWidget view;
    setViewportSize(view, QSize(200, 150));
    // A zoom set beforehand must not survive: showing a channel goes back to the fitted zoom.
    view.setZoom(3.0);
    view.showChannel(document, channel);
    // The same pointer comes back, so the view works on the document's image and not on a copy.
    // The document has to outlive the view's use of it.
    EXPECT_EQ(view.image(), scanImage->rawImage());
    EXPECT_NEAR(view.currentZoom(), view.fitZoom(), 1e-9);
    EXPECT_DOUBLE_EQ(view.imageTransform().gamma, 0.5);
    EXPECT_EQ(view.colormap()->name(), "Spectrum");
    EXPECT_FLOAT_EQ(view.viewMapper()->panIncrement().x, 150.0f);

    // A transform never set (high cut 0) leaves the automatic one.
    kept->transform = OstrelNative::ImageTransformParameters();
    kept->transform.highFraction = 0.0f;
    kept->transform.gamma = 3.0;
    ImageZoomViewWidget other;
    setViewportSize(other, QSize(200, 150));
    other.showChannel(document, channel);
    // The high cut comes from the transform computed for the image, and the kept gamma of 3 is
    // dropped together with the cut of 0.
    EXPECT_EQ(other.imageTransform().highFraction, ImageTransform(*scanImage->rawImage()).highFraction());
    EXPECT_DOUBLE_EQ(other.imageTransform().gamma, 1.0);

    // No such channel: nothing changes.
    other.showChannel(document, 5);
    // Channel number 5 does not exist in this one-channel document, and the view keeps showing the
    // image it had.
    EXPECT_EQ(other.image(), scanImage->rawImage());
}

TEST(HiResRescaler, CopyFollowsZoomAndOptions)
{
    auto image = ramp(400, 300);
    const ImageSize view{200, 150};
    struct Case
    {
        const char* name;
        std::map<std::string, std::string> options;
        double zoom;
        bool active;
        // The magnification is the zoom held to the limit, which is 8 unless an option changes it:
        // zoom 20 gives 8, or 20 when the limit is -1. Inactive cases hold 0, which is not
        // compared.
        int magnification; // of the copy over the visible region
    } cases[] = {
        {"not zoomed in", {}, 1.0, false, 0},
        {"zoomed out", {}, 0.5, false, 0},
        {"twice", {}, 2.0, true, 2},
        {"beyond the limit", {}, 20.0, true, 8},
        {"switched off", {{"HIRES_DISABLED", "1"}}, 4.0, false, 0},
        {"no limit", {{"HIRES_MAX_ZOOM", "-1"}}, 20.0, true, 20},
        {"a lower limit", {{"HIRES_MAX_ZOOM", "3"}}, 5.0, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The options have to be in force before the rescaler is built, since they decide whether
        // it makes a copy and how large it is.
        DeveloperOptions options(c.options);
        const ViewMapper mapper = mapperAt(image->size(), view, c.zoom, 200.0f, 150.0f);
        const ImageHiResViewRescaler rescaler(*image, mapper);
        EXPECT_EQ(rescaler.active, c.active);
        // Without an active rescaler the copy and its mapper are not examined.
        if (!c.active)
            continue;
        // Only the visible region is magnified, so the copy's size follows from the mapper's image
        // rectangle and not from the whole image.
        const OstrelNative::PixelRect& region = mapper.imageRect();
        EXPECT_EQ(rescaler.rescaledImage->width(), region.width() * c.magnification);
        EXPECT_EQ(rescaler.rescaledImage->height(), region.height() * c.magnification);
        // The copy is shown in the same place on screen.
        EXPECT_EQ(rescaler.rescaledMapper->viewRect().width(), mapper.viewRect().width());
    }
}

TEST(HiResRescaler, OptionValuesAreReadAsDocumented)
{
    // Expected values stand in the order disabled, technique, maximum zoom, with {false, 3, 8} for
    // no options at all. A technique of 9 falls back to 3 while -1 is kept, and text that is not a
    // number reads as 0. Only the exact text "1" disables: with a trailing space it does not.
    struct Case
    {
        std::map<std::string, std::string> options;
        ImageHiResViewRescaler::Options expected;
    } cases[] = {
        {{}, {false, 3, 8}},
        {{{"HIRES_TECHNIQUE", "9"}}, {false, 3, 8}},
        {{{"HIRES_TECHNIQUE", "-1"}}, {false, -1, 8}},
        {{{"HIRES_TECHNIQUE", "linear"}}, {false, 0, 8}},
        {{{"HIRES_MAX_ZOOM", "abc"}}, {false, 3, 0}},
        {{{"HIRES_MAX_ZOOM", "0"}}, {false, 3, 0}},
        {{{"HIRES_DISABLED", "1 "}}, {false, 3, 8}},
        {{{"HIRES_DISABLED", "1"}}, {true, 3, 8}},
    };
    for (const Case& c : cases) {
        DeveloperOptions options(c.options);
        const ImageHiResViewRescaler::Options o = ImageHiResViewRescaler::options();
        EXPECT_EQ(o.disabled, c.expected.disabled);
        EXPECT_EQ(o.technique, c.expected.technique);
        EXPECT_EQ(o.maxZoom, c.expected.maxZoom);
    }
}

TEST(HiResRescaler, LinearCopyEqualsTheInterpolationLibrarysOwn)
{
    // Regions of a noisy image, enlarged by whole and fractional factors, and
    // by none in one direction; no value is saturated here.
    auto image = OstrelNative::createRawImage(ImageSize{64, 48}, 65535);
    {
        OstrelNative::RawImageClaim claim(*image);
        // A fixed start value gives the same noise in every run, so a difference can be
        // reproduced.
        uint32_t state = 12345;
        for (int64_t i = 0; i < claim.pixelCount(); ++i) {
            state = state * 1664525u + 1013904223u;
            // The low bits of a generator that wraps at 2^32 repeat after short periods, so the
            // lowest eight are shifted out. The remainder stays below 60000 and thus below the
            // ceiling of 65535.
            claim.data()[i] = static_cast<uint16_t>((state >> 8) % 60000);
        }
    }
    struct Case
    {
        // Both edges belong to the region, so {5, 30, 24, 11} is 20 x 20 pixels: 160 x 57 enlarges
        // it 8 times across and 2.85 times down. Rows count downwards, which is why bottom is the
        // larger number.
        OstrelNative::PixelRect region; // left, bottom, right, top
        int32_t width, height;
    } cases[] = {
        {{0, 47, 63, 0}, 256, 192},
        {{5, 30, 24, 11}, 160, 57},
        {{10, 20, 12, 18}, 25, 23},
        {{0, 9, 9, 0}, 10, 37},
        {{3, 40, 60, 2}, 171, 39},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // The final 3 selects linear interpolation, the same number that CImg uses for it in
        // get_resize() below.
        const auto copy = ImageHiResViewRescaler::rescaleRegion(*image, c.region, c.width, c.height, 3);
        ASSERT_NE(copy, nullptr);
        const int32_t sw = c.region.width(), sh = c.region.height();
        cimg_library::CImg<uint16_t> source(static_cast<unsigned>(sw), static_cast<unsigned>(sh));
        OstrelNative::RawImageConstClaim claim(*image);
        // Only the region is copied into the reference source. Its edges are then the edges of the
        // source image, so pixels outside the region cannot influence the reference.
        for (int32_t y = 0; y < sh; ++y)
            for (int32_t x = 0; x < sw; ++x)
                source(static_cast<unsigned>(x), static_cast<unsigned>(y)) = claim.pixel(c.region.left + x, c.region.top + y);
        // Negative sizes are percentages in CImg, so -100 leaves depth and channel count as they
        // are.
        const auto reference = source.get_resize(c.width, c.height, -100, -100, 3, static_cast<unsigned>(-1));
        OstrelNative::RawImageConstClaim result(*copy);
        // Differences are counted and checked once, so a mismatch gives one failure per case and
        // not one per pixel. The comparison is exact, with no tolerance for rounding.
        int differences = 0;
        for (int32_t y = 0; y < c.height; ++y)
            for (int32_t x = 0; x < c.width; ++x)
                differences += result.pixel(x, y) != reference(static_cast<unsigned>(x), static_cast<unsigned>(y));
        EXPECT_EQ(differences, 0);
    }
}

TEST(HiResRescaler, SaturatedPixelsStayWholeBlocks)
{
    // A saturated pixel between plain neighbours, magnified 4 times linearly.
    auto image = LumistoTest::imageFromRows({{100, 200, 300, 400},
                                             {500, 4095, 700, 800},
                                             {900, 1000, 1100, 1200},
                                             {1300, 1400, 1500, 1600}},
                                            4095);
    image->setDataCeiling(4095);
    // Edges are inclusive, so this is the whole 4 x 4 image, and 16 x 16 enlarges it exactly 4
    // times.
    const OstrelNative::PixelRect all{0, 3, 3, 0};
    const auto copy = ImageHiResViewRescaler::rescaleRegion(*image, all, 16, 16, 3);
    ASSERT_NE(copy, nullptr);
    OstrelNative::RawImageConstClaim claim(*copy);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // Source pixel (1, 1) holds the only 4095, and 4 times magnification turns it into
            // columns and rows 4 to 7. Outside this block no pixel may reach 4095, or the
            // saturated area would look larger than it is.
            const bool block = x >= 4 && x < 8 && y >= 4 && y < 8;
            if (block)
                EXPECT_EQ(claim.pixel(x, y), 4095) << x << "," << y;
            else
                EXPECT_LT(claim.pixel(x, y), 4095) << x << "," << y;
        }
    }
    // Neighbours are interpolated, not copies of their source pixel.
    EXPECT_NE(claim.pixel(9, 1), 300);
    // The copy has to carry the ceiling and the maximum over, because they decide which of its
    // values count as saturated when it is displayed.
    EXPECT_EQ(copy->dataCeiling(), 4095);
    EXPECT_EQ(copy->maxValue(), 4095);

    // Seen through the view, the block takes the colormap's last entry.
    ImageZoomViewWidget view;
    setViewportSize(view, QSize(64, 64));
    view.setImage(image.get(), 0.0f, 0.0f, true);
    view.setZoom(4.0);
    // The point (2, 2) is the middle of the 4 x 4 image, so all of its 16 x 16 screen pixels lie
    // inside the 64 x 64 viewport.
    view.centerOnPoint(QPointF(2, 2), false);
    const QImage shot = view.viewport()->grab().toImage();
    const QPoint at = viewportPixelOf(view, 1, 1);
    EXPECT_EQ(shot.pixel(at), qRgb(255, 0, 0));
}
