#include "image/RawImage.h"
#include "image/ViewMapper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace OstrelNative;

namespace {
// Every pixel holds its own index, so a resampled value tells where it came from.
std::unique_ptr<RawImage> indexImage(int32_t w, int32_t h)
{
    auto image = createRawImage(ImageSize{w, h}, 65535);
    RawImageClaim claim(*image);
    for (int64_t i = 0; i < claim.pixelCount(); ++i)
        claim.data()[i] = static_cast<uint16_t>(i);
    return image;
}

std::vector<uint16_t> resampled(const RawImage& image, const ViewMapper& mapper)
{
    const PixelRect& v = mapper.viewRect();
    std::vector<uint16_t> out(static_cast<std::size_t>(v.width()) * v.height());
    ViewResampler resampler(image);
    resampler.resample(out.data(), static_cast<int64_t>(out.size()), mapper);
    return out;
}
} // namespace

TEST(DisplayViewMapper, RectanglesOfCentredAndZoomedViews)
{
    const ViewMapper small(ImageSize{100, 100}, ImageSize{200, 200});
    EXPECT_EQ(small.imageRect(), (PixelRect{0, 99, 99, 0}));
    // R and B are the positions just past the image.
    EXPECT_EQ(small.viewRect(), (PixelRect{50, 150, 150, 50}));
    EXPECT_EQ(small.center(), FloatPoint(50, 50));
    EXPECT_EQ(small.viewCenter(), FloatPoint(100, 100));
    EXPECT_EQ(small.panIncrement(), FloatPoint(10, 10));
    EXPECT_FALSE(small.isPanIncrementSet());

    ViewMapper zoomed(ImageSize{100, 60}, ImageSize{100, 200});
    zoomed.setZoom(2.0);
    EXPECT_EQ(zoomed.imageRect().left, 25);
    EXPECT_EQ(zoomed.imageRect().right, 75);
    EXPECT_EQ(zoomed.viewRect().left, 0);
    EXPECT_EQ(zoomed.viewRect().right, 99);
    // Vertically the 60 rows at zoom 2 fit the 200 rows of the view.
    EXPECT_EQ(zoomed.imageRect().top, 0);
    EXPECT_EQ(zoomed.imageRect().bottom, 59);
    EXPECT_EQ(zoomed.viewRect().top, 40);
    EXPECT_EQ(zoomed.viewRect().bottom, 160);

    // Centred on a visible rectangle: 20..39 at zoom 2.5 in a 50-pixel view.
    const ViewMapper onRect(ImageSize{100, 100}, ImageSize{50, 50}, PixelRect{20, 39, 39, 20}, 2.5);
    EXPECT_EQ(onRect.center(), FloatPoint(30, 30));
    EXPECT_EQ(onRect.imageRect(), (PixelRect{20, 40, 40, 20}));
    EXPECT_EQ(onRect.viewRect(), (PixelRect{0, 49, 49, 0}));
}

TEST(DisplayViewMapper, SetCenterTakesOnlyCoordinatesInsideTheImage)
{
    ViewMapper m(ImageSize{100, 80}, ImageSize{50, 50});
    m.setCenter(100.0f, 81.0f);   // x on the edge is taken, y past it is not
    EXPECT_EQ(m.center(), FloatPoint(100, 40));
    m.setCenter(-1.0f, 0.0f);
    EXPECT_EQ(m.center(), FloatPoint(100, 0));
    EXPECT_EQ(m.imageRect().right, 99);
    EXPECT_EQ(m.viewRect().left, 0);
    EXPECT_EQ(m.viewRect().top, 25);

    m.setViewSize(ImageSize{30, 20});
    EXPECT_EQ(m.viewCenter(), FloatPoint(15, 10));
    EXPECT_EQ(m.viewRect(), (PixelRect{0, 19, 15, 10}));
}

TEST(DisplayViewMapper, RoundTripsBetweenImageAndView)
{
    const int32_t w = 50, h = 40;
    auto image = indexImage(w, h);
    const double zooms[] = {0.5, 1.0, 2.0, 3.7};
    const FloatPoint centres[] = {FloatPoint(25, 20), FloatPoint(0, 0), FloatPoint(13.3f, 7.9f), FloatPoint(50, 40)};
    for (double z : zooms) {
        for (const FloatPoint& c : centres) {
            ViewMapper m(ImageSize{w, h}, ImageSize{64, 48});
            m.setZoom(z);
            m.setCenter(c.x, c.y);
            const PixelRect& v = m.viewRect();
            const PixelRect& r = m.imageRect();
            const std::vector<uint16_t> out = resampled(*image, m);
            const double cx = c.x, cy = c.y, vx = m.viewCenter().x, vy = m.viewCenter().y;
            // View -> image -> view: each view pixel, sampled at its top-left
            // corner, shows an image pixel of the visible rectangle whose view
            // span holds that corner. The image's first edge in view pixels is
            // rounded (half a pixel of slack) and its last one reaches one
            // past the image (clamped to the last pixel).
            for (int32_t j = 0; j < v.height(); ++j) {
                for (int32_t i = 0; i < v.width(); ++i) {
                    const uint16_t value = out[static_cast<std::size_t>(j) * v.width() + i];
                    const int32_t ix = value % w, iy = value / w;
                    ASSERT_TRUE(r.contains(ix, iy)) << z << " " << c.x << "," << c.y;
                    const double px = v.left + i, py = v.top + j;
                    const double slackX = ix == 0 ? 0.5 : 1e-9, slackY = iy == 0 ? 0.5 : 1e-9;
                    EXPECT_LE(vx + (ix - cx) * z, px + slackX);
                    EXPECT_LE(vy + (iy - cy) * z, py + slackY);
                    if (ix < w - 1) {
                        EXPECT_LT(px, vx + (ix + 1 - cx) * z + 1e-9);
                    }
                    if (iy < h - 1) {
                        EXPECT_LT(py, vy + (iy + 1 - cy) * z + 1e-9);
                    }
                }
            }
            // Image -> view -> image: when magnified, every image pixel in view
            // shows at the first view pixel that starts inside its span.
            if (z < 1.0)
                continue;
            for (int32_t iy = r.top; iy <= r.bottom; ++iy) {
                for (int32_t ix = r.left; ix <= r.right; ++ix) {
                    const int32_t px = static_cast<int32_t>(std::ceil(vx + (ix - cx) * z - 1e-9));
                    const int32_t py = static_cast<int32_t>(std::ceil(vy + (iy - cy) * z - 1e-9));
                    if (!v.contains(px, py))
                        continue;
                    const uint16_t value = out[static_cast<std::size_t>(py - v.top) * v.width() + (px - v.left)];
                    EXPECT_EQ(value, iy * w + ix) << "zoom " << z << " pixel " << ix << "," << iy;
                }
            }
        }
    }
}

TEST(DisplayViewMapper, ImageEdgesAtZoomOne)
{
    auto image = indexImage(100, 100);
    const ViewMapper m(ImageSize{100, 100}, ImageSize{200, 200});
    const std::vector<uint16_t> out = resampled(*image, m);
    ASSERT_EQ(out.size(), 101u * 101u);
    EXPECT_EQ(out[0], 0);                     // view (50, 50) shows image (0, 0)
    EXPECT_EQ(out[99], 99);
    EXPECT_EQ(out[100], 99);                  // one past the image repeats its edge
    EXPECT_EQ(out[99 * 101], 9900);
    EXPECT_EQ(out[100 * 101 + 100], 9999);
}

TEST(DisplayViewMapper, ResamplerOnATinyImage)
{
    auto image = createRawImage(ImageSize{2, 2}, 100);
    {
        RawImageClaim claim(*image);
        claim.setPixel(0, 0, 1);
        claim.setPixel(1, 0, 2);
        claim.setPixel(0, 1, 3);
        claim.setPixel(1, 1, 4);
    }
    ViewMapper m(ImageSize{2, 2}, ImageSize{4, 4});
    m.setZoom(2.0);
    ASSERT_EQ(m.viewRect(), (PixelRect{0, 3, 3, 0}));
    ViewResampler resampler(*image);
    std::vector<uint16_t> out(16, 0);
    resampler.resample(out.data(), 16, m);
    EXPECT_EQ(out, (std::vector<uint16_t>{1, 1, 2, 2,
                                          1, 1, 2, 2,
                                          3, 3, 4, 4,
                                          3, 3, 4, 4}));
    // The same resampler at another size; a short destination is left alone.
    m.setZoom(1.0);
    std::vector<uint16_t> unzoomed(9, 0);
    resampler.resample(unzoomed.data(), 9, m);
    EXPECT_EQ(unzoomed, (std::vector<uint16_t>{1, 2, 2, 3, 4, 4, 3, 4, 4}));
    std::vector<uint16_t> tooShort(8, 77);
    resampler.resample(tooShort.data(), 8, m);
    EXPECT_EQ(tooShort, std::vector<uint16_t>(8, 77));

    // A mapper that describes a larger image than the one read stays inside it.
    ViewMapper larger(ImageSize{8, 8}, ImageSize{8, 8});
    std::vector<uint16_t> clamped(64, 0);
    resampler.resample(clamped.data(), 64, larger);
    EXPECT_EQ(clamped[63], 4);
    EXPECT_EQ(clamped[7], 2);
}

TEST(DisplayViewMapper, FullResolutionMapper)
{
    // Image columns and rows 45..54 visible at zoom 3 in a 27-pixel view.
    ViewMapper m(ImageSize{100, 100}, ImageSize{27, 27});
    m.setZoom(3.0);
    m.setCenter(49.5f, 49.5f);
    ASSERT_EQ(m.imageRect(), (PixelRect{45, 54, 54, 45}));
    ASSERT_EQ(m.viewRect(), (PixelRect{0, 26, 26, 0}));
    m.setPanIncrement(2.0f, 3.0f);
    const ViewMapper original(m);
    EXPECT_TRUE(original.isPanIncrementSet());
    EXPECT_EQ(original.panIncrement(), FloatPoint(2, 3));
    EXPECT_EQ(original.imageRect(), m.imageRect());
    EXPECT_EQ(original.zoom(), 3.0);

    // 30 x 30 exceeds twice the visible 10: 20 x 20 at the remaining zoom.
    m.fullResolutionMapper(2);
    EXPECT_EQ(m.imageSize(), (ImageSize{20, 20}));
    EXPECT_EQ(m.imageRect(), (PixelRect{0, 19, 19, 0}));
    EXPECT_DOUBLE_EQ(m.zoom(), 1.5);
    EXPECT_EQ(m.viewSize(), (ImageSize{27, 27}));
    EXPECT_EQ(m.viewRect(), (PixelRect{0, 26, 26, 0}));
    EXPECT_EQ(m.viewCenter(), FloatPoint(13.5f, 13.5f));
    EXPECT_EQ(m.center(), FloatPoint(9, 9));
    EXPECT_EQ(m.panIncrement(), FloatPoint(2, 2));
    EXPECT_FALSE(m.isPanIncrementSet());

    ViewMapper unlimited(original);
    unlimited.fullResolutionMapper(0);
    EXPECT_EQ(unlimited.imageSize(), (ImageSize{30, 30}));
    EXPECT_EQ(unlimited.zoom(), 1.0);
    EXPECT_EQ(unlimited.center(), FloatPoint(13.5f, 13.5f));

    // From a view the image only partly fills: the view becomes its covered part.
    ViewMapper inset(ImageSize{10, 10}, ImageSize{40, 40});
    inset.setZoom(2.5);
    ASSERT_EQ(inset.viewRect(), (PixelRect{8, 33, 33, 8}));
    inset.fullResolutionMapper(8);
    EXPECT_EQ(inset.viewSize(), (ImageSize{26, 26}));
    EXPECT_EQ(inset.viewCenter(), FloatPoint(12, 12));
    EXPECT_EQ(inset.imageSize(), (ImageSize{25, 25}));
    EXPECT_EQ(inset.center(), FloatPoint(12.5f, 12.5f));
}

TEST(DisplayViewMapper, WildZoomsStayInsideTheImage)
{
    auto image = indexImage(16, 12);
    const double zooms[] = {0.0, -2.0, 1e-300, 1e300, std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity()};
    for (double z : zooms) {
        ViewMapper m(ImageSize{16, 12}, ImageSize{20, 20});
        m.setZoom(z);
        const PixelRect& r = m.imageRect();
        EXPECT_GE(r.left, 0) << z;
        EXPECT_LE(r.right, 15) << z;
        EXPECT_GE(r.top, 0) << z;
        EXPECT_LE(r.bottom, 11) << z;
        const PixelRect& v = m.viewRect();
        if (v.width() > 0 && v.height() > 0 && static_cast<int64_t>(v.width()) * v.height() <= 400) {
            const std::vector<uint16_t> out = resampled(*image, m);
            for (uint16_t value : out)
                ASSERT_LT(value, 16 * 12) << z;
        }
    }
}
