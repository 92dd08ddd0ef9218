/*
 * Turns short lists of coloured control points into 256-entry RGB tables. An id selects a row of
 * one static array; the generator takes that row's points and name, then starts from the default
 * grey table and paints each pair of neighbouring points over it. The lookups by name and by
 * dialog position read the same array, so it is the one place that ties ids, names, positions and
 * colours together. A generator needs its points before it generates: with fewer than two, the
 * grey table stays and just the name and flag change.
 */
#include "image/ImageColormap.h"

#include <iterator>

namespace OstrelNative {

namespace {
using Point = ImageColormapGenerator::ControlPoint;

// Each point is a position followed by red, green and blue. Positions must rise along a list,
// because a segment that does not advance paints nothing.
const Point kGray[] = {{0.0f, 0, 0, 0}, {1.0f, 255, 255, 255}};
const Point kNimbra[] = {{0.0f, 0, 200, 255}, {1.0f, 0, 0, 0}};
const Point kCoomassie[] = {{0.0f, 0, 118, 250}, {1.0f, 255, 255, 255}};
const Point kFalseColor[] = {{0.0f, 208, 96, 0},    {0.27f, 96, 0, 0},    {0.4f, 112, 160, 240},
                             {0.52f, 16, 80, 32},   {0.63f, 112, 240, 108}, {0.73f, 16, 96, 64},
                             {0.87f, 240, 80, 96},  {1.0f, 64, 96, 160}};
const Point kSpectrum[] = {{0.0f, 0, 0, 0},       {0.25f, 0, 0, 255}, {0.5f, 0, 255, 255},
                           {0.75f, 255, 255, 0},  {1.0f, 255, 0, 0}};
const Point kGoldSilver[] = {{0.0f, 173, 181, 175}, {0.18f, 255, 255, 255}, {0.36f, 0, 0, 0},
                             {0.5f, 124, 147, 201}, {0.75f, 255, 209, 86},  {0.8f, 252, 226, 53},
                             {0.85f, 255, 201, 73}, {0.9f, 0, 0, 0},        {1.0f, 188, 191, 255}};
const Point kPseudo[] = {{0.0f, 255, 0, 0},   {0.2f, 240, 230, 0}, {0.35f, 0, 255, 0},
                         {0.5f, 0, 255, 255}, {0.7f, 0, 0, 255},   {1.0f, 255, 0, 255}};
const Point kSilver[] = {{0.0f, 33, 0, 0}, {0.6f, 140, 70, 0}, {1.0f, 230, 230, 230}};
const Point kEtBr[] = {{0.0f, 0, 0, 0}, {0.7f, 255, 40, 10}, {1.0f, 255, 128, 63}};
const Point kSybrGreen[] = {{0.0f, 0, 0, 0}, {1.0f, 0, 255, 18}};
const Point kSyproRuby[] = {{0.0f, 0, 0, 0}, {0.75f, 133, 11, 0}, {1.0f, 218, 81, 0}};
const Point kFaroline[] = {{0.0f, 0, 0, 0}, {1.0f, 200, 200, 0}};

struct StandardMap
{
    const char* name;
    int id;
    // Place in the dialog, independent of the id: Nimbra has id 1 but position 3. Each of 0..11
    // occurs once, so a search by position has one answer.
    int position;
    const Point* points;
    int pointCount;
};

// The point count must be taken here, where the name still denotes an array; the pointer kept in
// the struct no longer knows its length.
#define LUMISTO_MAP(points) points, static_cast<int>(std::size(points))
// In id order, so an id indexes the list.
const StandardMap kStandardMaps[] = {
    {"Gray", ImageColormapGenerator::Gray, 0, LUMISTO_MAP(kGray)},
    {"Nimbra", ImageColormapGenerator::Nimbra, 3, LUMISTO_MAP(kNimbra)},
    {"Coomassie", ImageColormapGenerator::Coomassie, 2, LUMISTO_MAP(kCoomassie)},
    {"False Color", ImageColormapGenerator::FalseColor, 8, LUMISTO_MAP(kFalseColor)},
    {"Spectrum", ImageColormapGenerator::Spectrum, 9, LUMISTO_MAP(kSpectrum)},
    {"Gold-Silver", ImageColormapGenerator::GoldSilver, 10, LUMISTO_MAP(kGoldSilver)},
    {"Pseudo", ImageColormapGenerator::Pseudo, 11, LUMISTO_MAP(kPseudo)},
    {"Silver", ImageColormapGenerator::Silver, 7, LUMISTO_MAP(kSilver)},
    {"EtBr", ImageColormapGenerator::EtBr, 1, LUMISTO_MAP(kEtBr)},
    {"SYBR Green", ImageColormapGenerator::SybrGreen, 4, LUMISTO_MAP(kSybrGreen)},
    {"SYPRO Ruby", ImageColormapGenerator::SyproRuby, 5, LUMISTO_MAP(kSyproRuby)},
    {"Faroline", ImageColormapGenerator::Faroline, 6, LUMISTO_MAP(kFaroline)},
};
#undef LUMISTO_MAP
constexpr int kStandardMapCount = static_cast<int>(std::size(kStandardMaps));

// Positions outside 0..1 are held to the table's ends.
int32_t entryAt(float position)
{
    // Scales to 0..255 and truncates: 0.27 gives 68.85, so entry 68. A NaN fails the first test
    // and yields 0.
    return position > 0.0f ? (position < 1.0f ? static_cast<int32_t>(position * 255.0f) : 255) : 0;
}

const StandardMap* mapAtPosition(int position)
{
    for (const StandardMap& map : kStandardMaps) {
        if (map.position == position)
            return &map;
    }
    return nullptr;
}
} // namespace

ImageColormap::ImageColormap() : mName("Default")
{
    for (int i = 0; i < kSize - 1; ++i) {
        mEntries[3 * i] = static_cast<uint8_t>(i);
        mEntries[3 * i + 1] = static_cast<uint8_t>(i);
        mEntries[3 * i + 2] = static_cast<uint8_t>(i);
    }
    // The grey loop stops at entry 254. Segments never write entry 255 either, so this red
    // survives generation.
    mEntries[3 * (kSize - 1)] = 255;
    mEntries[3 * (kSize - 1) + 1] = 0;
    mEntries[3 * (kSize - 1) + 2] = 0;
}

// Points are added to those already held. After two calls the joining segment runs from 1.0 back
// to 0.0 and is skipped, and the later map paints over the earlier one.
void ImageColormapGenerator::setStandardColormap(int value)
{
    if (value >= 0 && value < kStandardMapCount) {
        const StandardMap& map = kStandardMaps[value];
        mPoints.insert(mPoints.end(), map.points, map.points + map.pointCount);
        mName = map.name;
        return;
    }
    mPoints.push_back(Point{0.0f, 0, 0, 0});
    mPoints.push_back(Point{1.0f, 255, 255, 255});
    mName.clear();
    mDefault = true;
}

void ImageColormapGenerator::generate(ImageColormap& colormap) const
{
    // Starting afresh gives entries that no segment reaches a defined grey, whatever the caller's
    // table held before.
    colormap = ImageColormap();
    if (mPoints.size() >= 2) {
        for (std::size_t i = 0; i + 1 < mPoints.size(); ++i)
            fillSegment(mPoints[i], mPoints[i + 1], colormap);
    }
    // Must follow the reset, which has just set the name to "Default" and the flag to true.
    colormap.mName = mName;
    colormap.mDefault = mDefault;
}

void ImageColormapGenerator::fillSegment(const ControlPoint& from, const ControlPoint& to, ImageColormap& colormap)
{
    const int32_t a = entryAt(from.position);
    const int32_t b = entryAt(to.position);
    const float d = static_cast<float>(b - a);
    // Drops empty and backward segments, which also keeps the division below away from zero.
    if (!(d > 0.0f))
        return;
    const double c1[3] = {static_cast<double>(from.red), static_cast<double>(from.green), static_cast<double>(from.blue)};
    const double c2[3] = {static_cast<double>(to.red), static_cast<double>(to.green), static_cast<double>(to.blue)};
    // False Color's first segment runs from entry 0 to 68, so d is 68 and entries 0..67 are
    // painted. Entry 34 has ratio 0.5: red 208 - 56 = 152, green 96 - 48 = 48, blue 0.
    for (int32_t i = 0; a + i <= b && static_cast<float>(i) < d; ++i) {
        const int32_t entry = a + i;
        // The ratio is single precision and the blend double: entries that
        // land a hair below a whole number truncate down, as the maps always
        // have (the last Nimbra entry is black, not (0, 0, 1)).
        const float g = static_cast<float>(i) / d;
        for (int c = 0; c < 3; ++c)
            colormap.mEntries[3 * entry + c] = static_cast<uint8_t>(c1[c] + (c2[c] - c1[c]) * static_cast<double>(g));
    }
}

ImageColormap makeStandardColormap(int value)
{
    ImageColormapGenerator generator;
    generator.setStandardColormap(value);
    ImageColormap colormap;
    generator.generate(colormap);
    return colormap;
}

// An unknown name resolves to id 0 and so gives the map named "Gray", not the unnamed fallback
// ramp that an unknown id gives.
ImageColormap makeStandardColormapByName(const std::string& name)
{
    return makeStandardColormap(standardColormapId(name));
}

int standardColormapId(const std::string& name)
{
    for (const StandardMap& map : kStandardMaps) {
        if (name == map.name)
            return map.id;
    }
    return 0;
}

int standardColormapCount()
{
    return kStandardMapCount;
}

void standardColormapEntry(int position, StandardColormapEntry& entry)
{
    if (const StandardMap* map = mapAtPosition(position)) {
        entry.name = map->name;
        entry.id = map->id;
        entry.position = map->position;
    }
}

void standardColormapName(int position, std::string& name, int& id)
{
    if (const StandardMap* map = mapAtPosition(position)) {
        name = map->name;
        id = map->id;
    }
}

} // namespace OstrelNative
