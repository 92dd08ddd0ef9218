/*
 * Checks the 256-entry colour tables used to display images, from the lookup of a map to its
 * single entries. An id or a name selects a list of control points, and the generator fills the
 * entries between neighbouring points in list order. Entry 255 is kept apart from this: it marks
 * saturation and stays red whatever the segments hold. Expected colours are exact integers, so a
 * change in how positions or channel values are truncated shows up here. The lookups by position,
 * name and id are checked against each other, including what they do with unknown input.
 */
#include "image/ImageColormap.h"

#include <gtest/gtest.h>

#include <array>

using namespace OstrelNative;

namespace {
using Rgb = std::array<int, 3>;

// Gathers the three channels into one value, so that a single comparison covers the whole colour
// and a failure prints all of it.
Rgb entry(const ImageColormap& map, int i)
{
    return Rgb{map.red(i), map.green(i), map.blue(i)};
}
} // namespace

TEST(DisplayColormap, DefaultMapIsGreyRampWithRedSaturation)
{
    const ImageColormap map;
    EXPECT_EQ(map.size(), 256);
    EXPECT_TRUE(map.isDefault());
    EXPECT_EQ(map.name(), "Default");
    for (int i = 0; i < 255; ++i)
        ASSERT_EQ(entry(map, i), (Rgb{i, i, i})) << i;
    EXPECT_EQ(entry(map, 255), (Rgb{255, 0, 0}));
    // An index past the table reads as 0 and is not held to the last entry, which would give 255
    // here.
    EXPECT_EQ(map.red(256), 0);
    EXPECT_EQ(map.red(-1), 0);
}

TEST(DisplayColormap, EveryMapMarksSaturationRed)
{
    // The loop goes one past the twelve standard maps, so the fallback table for the unknown id 12
    // is covered too.
    for (int id = 0; id <= 12; ++id) {
        const ImageColormap map = makeStandardColormap(id);
        EXPECT_EQ(map.size(), 256);
        EXPECT_EQ(entry(map, 255), (Rgb{255, 0, 0})) << id;
    }
}

TEST(DisplayColormap, GrayIsTheRampButNamedAndNotDefault)
{
    const ImageColormap gray = makeStandardColormap(ImageColormapGenerator::Gray);
    const ImageColormap plain;
    EXPECT_EQ(gray.name(), "Gray");
    // Being the default is a property of its own and is not derived from the colours, which are
    // equal to those of the plain map in all 256 entries.
    EXPECT_FALSE(gray.isDefault());
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(entry(gray, i), entry(plain, i)) << i;
}

// A position becomes an entry by truncating position x 255, and channel values are truncated as
// well. In Spectrum the first segment covers entries 0 to 63, so entry 62 has blue 255 x 62 / 63 =
// 250.95, stored as 250. The next runs from 63 to 127, and its first step gives green 255 / 64 =
// 3.98, stored as 3. The last control point falls on entry 255, which is red, so entry 254 stops
// one step short of the end colour.
TEST(DisplayColormap, EntriesAtSegmentBoundaries)
{
    // The entry of a control point is where its segment starts; the one just
    // before it is the previous segment's last step.
    const struct { int id; int index; Rgb rgb; } cases[] = {
        {ImageColormapGenerator::Spectrum, 0, {0, 0, 0}},
        {ImageColormapGenerator::Spectrum, 62, {0, 0, 250}},
        {ImageColormapGenerator::Spectrum, 63, {0, 0, 255}},
        {ImageColormapGenerator::Spectrum, 64, {0, 3, 255}},
        {ImageColormapGenerator::Spectrum, 127, {0, 255, 255}},
        {ImageColormapGenerator::Spectrum, 191, {255, 255, 0}},
        {ImageColormapGenerator::Spectrum, 254, {255, 3, 0}},
        {ImageColormapGenerator::Nimbra, 0, {0, 200, 255}},
        {ImageColormapGenerator::Nimbra, 128, {0, 99, 126}},
        {ImageColormapGenerator::Nimbra, 254, {0, 0, 0}},
        {ImageColormapGenerator::FalseColor, 0, {208, 96, 0}},
        {ImageColormapGenerator::FalseColor, 67, {97, 1, 0}},
        {ImageColormapGenerator::FalseColor, 68, {96, 0, 0}},  // 0.27 as a float
        {ImageColormapGenerator::FalseColor, 102, {112, 160, 240}},
        {ImageColormapGenerator::FalseColor, 221, {240, 80, 96}},
        {ImageColormapGenerator::FalseColor, 254, {69, 95, 158}},
        {ImageColormapGenerator::GoldSilver, 45, {255, 255, 255}},
        {ImageColormapGenerator::GoldSilver, 90, {5, 5, 5}},
        {ImageColormapGenerator::GoldSilver, 91, {0, 0, 0}},
        {ImageColormapGenerator::GoldSilver, 229, {0, 0, 0}},
        {ImageColormapGenerator::GoldSilver, 254, {180, 183, 245}},
        {ImageColormapGenerator::EtBr, 177, {253, 39, 9}},
        {ImageColormapGenerator::EtBr, 178, {255, 40, 10}},  // 0.7 x 255 = 178.5
        {ImageColormapGenerator::EtBr, 254, {255, 126, 62}},
        {ImageColormapGenerator::Pseudo, 128, {0, 249, 255}},
        {ImageColormapGenerator::Pseudo, 177, {0, 4, 255}},
        {ImageColormapGenerator::Silver, 153, {140, 70, 0}},
        {ImageColormapGenerator::SyproRuby, 191, {133, 11, 0}},
    };
    // Expectations that do not stop the test let one run report each wrong entry with its map and
    // index.
    for (const auto& c : cases)
        EXPECT_EQ(entry(makeStandardColormap(c.id), c.index), c.rgb) << "map " << c.id << " entry " << c.index;
}

TEST(DisplayColormap, UnknownIdGivesUnnamedDefaultRamp)
{
    const ImageColormap map = makeStandardColormap(12);
    EXPECT_TRUE(map.isDefault());
    // The name tells this fallback from a default-constructed map, which is called "Default"; the
    // default flag is set in both.
    EXPECT_EQ(map.name(), "");
    // Stops before entry 255, which holds the saturation colour and not grey.
    for (int i = 0; i < 255; ++i)
        ASSERT_EQ(entry(map, i), (Rgb{i, i, i})) << i;
}

TEST(DisplayColormap, NamesIdsAndDialogPositions)
{
    EXPECT_EQ(standardColormapCount(), 12);
    EXPECT_EQ(standardColormapId("Spectrum"), 4);
    EXPECT_EQ(standardColormapId("SYBR Green"), 9);
    EXPECT_EQ(standardColormapId("gray"), 0);   // case-sensitive: no match
    // Names must match exactly; a trailing space is not trimmed.
    EXPECT_EQ(standardColormapId("Nimbra "), 0);

    const char* const dialogOrder[] = {"Gray", "EtBr", "Coomassie", "Nimbra", "SYBR Green", "SYPRO Ruby",
                                       "Faroline", "Silver", "False Color", "Spectrum", "Gold-Silver", "Pseudo"};
    // Positions in the dialog and ids are two separate numberings: Spectrum is at position 9 with
    // id 4, SYBR Green at position 4 with id 9. The loop follows each position to its name, id and
    // finished map and must arrive at the same name again.
    for (int position = 0; position < 12; ++position) {
        StandardColormapEntry e;
        standardColormapEntry(position, e);
        EXPECT_EQ(e.name, dialogOrder[position]);
        EXPECT_EQ(e.position, position);
        EXPECT_EQ(e.id, standardColormapId(e.name));
        EXPECT_EQ(makeStandardColormap(e.id).name(), e.name);
    }
    // Filled with recognisable values, because a position outside 0 to 11 is reported only by
    // leaving the entry as it was. A caller has to check the range or preset the entry.
    StandardColormapEntry untouched{"keep", 77, 88};
    standardColormapEntry(12, untouched);
    EXPECT_EQ(untouched.name, "keep");
    EXPECT_EQ(untouched.id, 77);

    std::string name = "keep";
    int id = -5;
    standardColormapName(1, name, id);
    EXPECT_EQ(name, "EtBr");
    EXPECT_EQ(id, ImageColormapGenerator::EtBr);
    // The arguments still hold the result of the previous call, so a negative position must leave
    // the name at "EtBr".
    standardColormapName(-1, name, id);
    EXPECT_EQ(name, "EtBr");
}

TEST(DisplayColormap, ByNameAndCopies)
{
    const ImageColormap byName = makeStandardColormapByName("Coomassie");
    const ImageColormap byId = makeStandardColormap(ImageColormapGenerator::Coomassie);
    EXPECT_EQ(byName.name(), "Coomassie");
    // A fixed colour anchors the map; comparing only the two ways of making it would also pass if
    // both gave the same wrong table.
    EXPECT_EQ(entry(byName, 0), (Rgb{0, 118, 250}));
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(entry(byName, i), entry(byId, i));
    // An unknown name falls back to "Gray".
    EXPECT_EQ(makeStandardColormapByName("Rainbow").name(), "Gray");

    // Starts as a default map, so the assignment has to replace the name and the default flag as
    // well as the entries.
    ImageColormap copy;
    copy = byName;
    const ImageColormap constructed(byName);
    EXPECT_EQ(copy.name(), "Coomassie");
    EXPECT_FALSE(copy.isDefault());
    EXPECT_EQ(entry(copy, 100), entry(byName, 100));
    EXPECT_EQ(entry(constructed, 200), entry(byName, 200));
}

TEST(DisplayColormap, GeneratorAppendsAndFillsSegmentsInListOrder)
{
    ImageColormapGenerator generator;
    ImageColormap map;
    // Generating into a default map clears its name and default flag even when no colour changes.
    generator.generate(map);   // no points: the default map, unnamed and not default
    EXPECT_EQ(entry(map, 10), (Rgb{10, 10, 10}));
    EXPECT_FALSE(map.isDefault());
    EXPECT_EQ(map.name(), "");

    // A second map's points are appended; the segment that joins the two
    // lists runs backwards (1 to 0) and colours nothing.
    generator.setStandardColormap(ImageColormapGenerator::SybrGreen);
    generator.setStandardColormap(ImageColormapGenerator::Faroline);
    // Each of the two maps brings two control points. Setting a map does not clear the list, so a
    // fresh generator is needed for a map on its own.
    EXPECT_EQ(generator.controlPoints().size(), 4u);
    generator.generate(map);
    // The later list wins: its segment is filled last and overwrites the colours of the first, and
    // the name follows the map set last.
    EXPECT_EQ(map.name(), "Faroline");
    EXPECT_EQ(entry(map, 254), (Rgb{199, 199, 0}));
    EXPECT_EQ(entry(map, 255), (Rgb{255, 0, 0}));

    // A segment whose ends truncate to one entry writes nothing.
    ImageColormap single;
    // 0.5 x 255 = 127.5 and 0.501 x 255 = 127.755 both truncate to 127, so start and end coincide
    // and the grey of the default ramp stays.
    ImageColormapGenerator::fillSegment({0.5f, 9, 9, 9}, {0.501f, 9, 9, 9}, single);
    EXPECT_EQ(entry(single, 127), (Rgb{127, 127, 127}));
    // Positions beyond the table's ends are held to them.
    ImageColormapGenerator::fillSegment({-3.0f, 0, 0, 0}, {7.0f, 0, 0, 0}, single);
    // Positions -3 and 7 are held to the ends of the table, so the black segment covers entries 0
    // to 254 while entry 255 keeps its red.
    EXPECT_EQ(entry(single, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(entry(single, 254), (Rgb{0, 0, 0}));
    EXPECT_EQ(entry(single, 255), (Rgb{255, 0, 0}));
}
