#include "views/ImageHiResViewRescaler.h"

#include "image/RawImage.h"
#include "settings/DeveloperMode.h"

#include <CImg.h>

#include <QString>

#include <algorithm>
#include <cstring>

using OstrelNative::PixelRect;
using OstrelNative::RawImage;
using OstrelNative::ViewMapper;

namespace {

constexpr int kDefaultTechnique = 3;
constexpr int32_t kDefaultMaxZoom = 8;

// A non-empty option that is no number counts as 0.
int optionNumber(const std::string& value, int fallback)
{
    if (value.empty())
        return fallback;
    bool ok = false;
    const int number = QString::fromStdString(value).toInt(&ok, 10);
    return ok ? number : 0;
}

} // namespace

ImageHiResViewRescaler::Options ImageHiResViewRescaler::options()
{
    Options o;
    o.disabled = developerSetting("HIRES_DISABLED") == "1";
    o.technique = optionNumber(developerSetting("HIRES_TECHNIQUE"), kDefaultTechnique);
    if (o.technique < -1 || o.technique > 5)
        o.technique = kDefaultTechnique;
    o.maxZoom = optionNumber(developerSetting("HIRES_MAX_ZOOM"), kDefaultMaxZoom);
    if (o.maxZoom < 0)
        o.maxZoom = 0;
    return o;
}

ImageHiResViewRescaler::ImageHiResViewRescaler(const RawImage& image, const ViewMapper& mapper)
{
    const Options o = options();
    if (o.disabled)
        return;
    const PixelRect& visible = mapper.imageRect();
    const PixelRect& view = mapper.viewRect();
    if (visible.isEmpty() || view.isEmpty())
        return;
    // Not zoomed in: every view pixel has an image pixel of its own already.
    if (visible.width() >= view.width() && visible.height() >= view.height())
        return;

    rescaledMapper = std::make_unique<ViewMapper>(mapper);
    rescaledMapper->fullResolutionMapper(o.maxZoom);
    const OstrelNative::ImageSize size = rescaledMapper->imageSize();
    if (size.width <= 0 || size.height <= 0) {
        rescaledMapper.reset();
        return;
    }
    rescaledImage = rescaleRegion(image, visible, size.width, size.height, o.technique);
    active = rescaledImage != nullptr;
    if (!active)
        rescaledMapper.reset();
}

ImageHiResViewRescaler::~ImageHiResViewRescaler() = default;

std::unique_ptr<RawImage> ImageHiResViewRescaler::rescaleRegion(const RawImage& image, const PixelRect& region,
                                                                int32_t width, int32_t height, int technique)
{
    const PixelRect r = region.clippedTo(image.size());
    if (r.isEmpty() || width <= 0 || height <= 0)
        return nullptr;
    const int32_t sw = r.width();
    const int32_t sh = r.height();
    const uint16_t ceiling = image.dataCeiling();

    cimg_library::CImg<uint16_t> source(static_cast<unsigned>(sw), static_cast<unsigned>(sh));
    {
        const OstrelNative::RawImageConstClaim claim(image);
        for (int32_t y = 0; y < sh; ++y)
            std::memcpy(source.data(0, static_cast<unsigned>(y)), claim.row(r.top + y) + r.left,
                        sizeof(uint16_t) * static_cast<std::size_t>(sw));
    }
    // Border condition -1 and no centring, as the copy always has.
    cimg_library::CImg<uint16_t> scaled =
        source.get_resize(width, height, -100, -100, technique, static_cast<unsigned>(-1));
    if (scaled.width() != width || scaled.height() != height)
        return nullptr;

    // Each saturated source pixel covers destination columns
    // trunc(x * width / sw) up to trunc((x + 1) * width / sw), rows likewise.
    for (int32_t y = 0; y < sh; ++y) {
        const uint16_t* row = source.data(0, static_cast<unsigned>(y));
        const int32_t rowFrom = static_cast<int32_t>(static_cast<int64_t>(y) * height / sh);
        const int32_t rowTo = static_cast<int32_t>(static_cast<int64_t>(y + 1) * height / sh);
        if (rowTo <= rowFrom)
            continue;
        for (int32_t x = 0; x < sw; ++x) {
            if (row[x] != ceiling)
                continue;
            const int32_t from = static_cast<int32_t>(static_cast<int64_t>(x) * width / sw);
            const int32_t to = static_cast<int32_t>(static_cast<int64_t>(x + 1) * width / sw);
            for (int32_t dy = rowFrom; dy < rowTo; ++dy)
                std::fill(scaled.data(static_cast<unsigned>(from), static_cast<unsigned>(dy)),
                          scaled.data(static_cast<unsigned>(from), static_cast<unsigned>(dy)) + (to - from), ceiling);
        }
    }

    auto result = OstrelNative::createRawImage(OstrelNative::ImageSize{width, height}, image.maxValue());
    {
        OstrelNative::RawImageClaim claim(*result);
        std::memcpy(claim.data(), scaled.data(), sizeof(uint16_t) * static_cast<std::size_t>(width) * height);
    }
    result->setZeroIsBlack(image.zeroIsBlack());
    result->setDataCeiling(ceiling);
    return result;
}
