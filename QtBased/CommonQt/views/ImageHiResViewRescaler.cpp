#include "views/ImageHiResViewRescaler.h"

#include "image/RawImage.h"
#include "settings/DeveloperMode.h"

#include <CImg.h>

#include <QString>

#include <algorithm>
#include <cstring>
#include <vector>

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

ImageHiResViewRescaler::ImageHiResViewRescaler(const RawImage& image, const ViewMapper& mapper,
                                               std::unique_ptr<RawImage> spare)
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
    rescaledImage = rescaleRegion(image, visible, size.width, size.height, o.technique, std::move(spare));
    active = rescaledImage != nullptr;
    if (!active)
        rescaledMapper.reset();
}

ImageHiResViewRescaler::~ImageHiResViewRescaler() = default;

namespace {

// One axis of CImg's linear enlargement with a border condition other than 0:
// the source step is size / newSize, accumulated as CImg does, held at the
// last source index; each destination index gets its source index and weight.
void linearAxis(int32_t size, int32_t newSize, std::vector<int32_t>& index, std::vector<double>& weight)
{
    index.resize(static_cast<std::size_t>(newSize));
    weight.resize(static_cast<std::size_t>(newSize));
    const double step = static_cast<double>(size) / newSize;
    double curr = 0.0;
    for (int32_t i = 0; i < newSize; ++i) {
        index[static_cast<std::size_t>(i)] = static_cast<int32_t>(static_cast<unsigned int>(curr));
        weight[static_cast<std::size_t>(i)] = curr - static_cast<unsigned int>(curr);
        curr = std::min(size - 1.0, curr + step);
    }
}

uint16_t blend(double alpha, uint16_t a, uint16_t b)
{
    return static_cast<uint16_t>((1 - alpha) * a + alpha * b);
}

// CImg's linear resize (technique 3) of a region to a size at least as large in
// both directions, each value computed with the same arithmetic as CImg's own,
// but row by row instead of down the columns, which is several times faster.
void linearEnlarge(const OstrelNative::RawImageConstClaim& claim, const PixelRect& r, int32_t width, int32_t height,
                   uint16_t* destination)
{
    const int32_t sw = r.width();
    const int32_t sh = r.height();
    std::vector<int32_t> columns, rows;
    std::vector<double> columnWeights, rowWeights;
    linearAxis(sw, width, columns, columnWeights);
    linearAxis(sh, height, rows, rowWeights);

    // The horizontal pass, one source row at a time, into a buffer that only grows.
    thread_local std::vector<uint16_t> wide;
    const std::size_t wideCount = static_cast<std::size_t>(width) * static_cast<std::size_t>(sh);
    if (wide.size() < wideCount)
        wide.resize(wideCount);
    for (int32_t y = 0; y < sh; ++y) {
        const uint16_t* source = claim.row(r.top + y) + r.left;
        uint16_t* out = wide.data() + static_cast<std::size_t>(y) * width;
        if (width == sw) {
            std::memcpy(out, source, sizeof(uint16_t) * static_cast<std::size_t>(sw));
            continue;
        }
        for (int32_t x = 0; x < width; ++x) {
            const int32_t i = columns[static_cast<std::size_t>(x)];
            const uint16_t a = source[i];
            const uint16_t b = i < sw - 1 ? source[i + 1] : a;
            out[x] = blend(columnWeights[static_cast<std::size_t>(x)], a, b);
        }
    }
    // The vertical pass, one destination row at a time.
    for (int32_t y = 0; y < height; ++y) {
        uint16_t* out = destination + static_cast<std::size_t>(y) * width;
        if (height == sh) {
            std::memcpy(out, wide.data() + static_cast<std::size_t>(y) * width, sizeof(uint16_t) * width);
            continue;
        }
        const int32_t i = rows[static_cast<std::size_t>(y)];
        const uint16_t* upper = wide.data() + static_cast<std::size_t>(i) * width;
        const uint16_t* lower = i < sh - 1 ? upper + width : upper;
        const double alpha = rowWeights[static_cast<std::size_t>(y)];
        for (int32_t x = 0; x < width; ++x)
            out[x] = blend(alpha, upper[x], lower[x]);
    }
}

} // namespace

std::unique_ptr<RawImage> ImageHiResViewRescaler::rescaleRegion(const RawImage& image, const PixelRect& region,
                                                                int32_t width, int32_t height, int technique,
                                                                std::unique_ptr<RawImage> spare)
{
    const PixelRect r = region.clippedTo(image.size());
    if (r.isEmpty() || width <= 0 || height <= 0)
        return nullptr;
    const int32_t sw = r.width();
    const int32_t sh = r.height();
    const uint16_t ceiling = image.dataCeiling();

    std::unique_ptr<RawImage> result;
    if (spare && spare->size() == OstrelNative::ImageSize{width, height} && spare->maxValue() == image.maxValue()
        && spare->accessor() && spare->accessor()->isWritable())
        result = std::move(spare);
    else
        result = OstrelNative::createRawImage(OstrelNative::ImageSize{width, height}, image.maxValue());
    {
        const OstrelNative::RawImageConstClaim source(image);
        OstrelNative::RawImageClaim target(*result);
        if (technique == 3 && width >= sw && height >= sh && sw > 1 && sh > 1) {
            linearEnlarge(source, r, width, height, target.data());
        } else {
            cimg_library::CImg<uint16_t> copy(static_cast<unsigned>(sw), static_cast<unsigned>(sh));
            for (int32_t y = 0; y < sh; ++y)
                std::memcpy(copy.data(0, static_cast<unsigned>(y)), source.row(r.top + y) + r.left,
                            sizeof(uint16_t) * static_cast<std::size_t>(sw));
            // Border condition -1 and no centring, as the copy always has.
            const cimg_library::CImg<uint16_t> scaled =
                copy.get_resize(width, height, -100, -100, technique, static_cast<unsigned>(-1));
            if (scaled.width() != width || scaled.height() != height)
                return nullptr;
            std::memcpy(target.data(), scaled.data(), sizeof(uint16_t) * static_cast<std::size_t>(width) * height);
        }

        // Each saturated source pixel covers destination columns
        // trunc(x * width / sw) up to trunc((x + 1) * width / sw), rows likewise,
        // and fills them all with the data ceiling.
        uint16_t* const out = target.data();
        for (int32_t y = 0; y < sh; ++y) {
            const uint16_t* row = source.row(r.top + y) + r.left;
            const int32_t rowFrom = static_cast<int32_t>(static_cast<int64_t>(y) * height / sh);
            const int32_t rowTo = static_cast<int32_t>(static_cast<int64_t>(y + 1) * height / sh);
            if (rowTo <= rowFrom)
                continue;
            for (int32_t x = 0; x < sw; ++x) {
                if (row[x] != ceiling)
                    continue;
                const int32_t from = static_cast<int32_t>(static_cast<int64_t>(x) * width / sw);
                const int32_t to = static_cast<int32_t>(static_cast<int64_t>(x + 1) * width / sw);
                for (int32_t dy = rowFrom; dy < rowTo; ++dy) {
                    uint16_t* line = out + static_cast<std::size_t>(dy) * width;
                    std::fill(line + from, line + to, ceiling);
                }
            }
        }
    }
    result->setZeroIsBlack(image.zeroIsBlack());
    result->setDataCeiling(ceiling);
    return result;
}
