// Colour tables for display values: 256 RGB entries, 0..254 colour the display
// levels and entry 255, the mark of saturated pixels, is pure red in every map.
// Tables are built from coloured control points by linear segments; twelve
// standard maps are named, each with its place in the colormap dialog.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace OstrelNative {

class ImageColormap
{
public:
    static constexpr int kSize = 256;

    // The default map: grey ramp, entry 255 red, named "Default".
    ImageColormap();
    ImageColormap(const ImageColormap& other) = default;
    ImageColormap& operator=(const ImageColormap& other) = default;

    // Components of entry i; 0 for an index outside 0..255.
    uint8_t red(int i) const { return component(i, 0); }
    uint8_t green(int i) const { return component(i, 1); }
    uint8_t blue(int i) const { return component(i, 2); }
    int size() const { return kSize; }
    bool isDefault() const { return mDefault; }
    const std::string& name() const { return mName; }

private:
    friend class ImageColormapGenerator;

    uint8_t component(int i, int c) const
    {
        return i >= 0 && i < kSize ? mEntries[3 * i + c] : 0;
    }

    uint8_t mEntries[3 * kSize];
    bool mDefault = true;
    std::string mName;
};

class ImageColormapGenerator
{
public:
    enum EStandardColormap {
        Gray = 0,
        Nimbra = 1,
        Coomassie = 2,
        FalseColor = 3,
        Spectrum = 4,
        GoldSilver = 5,
        Pseudo = 6,
        Silver = 7,
        EtBr = 8,
        SybrGreen = 9,
        SyproRuby = 10,
        Faroline = 11
    };

    struct ControlPoint
    {
        float position; // 0..1
        uint8_t red;
        uint8_t green;
        uint8_t blue;
    };

    ImageColormapGenerator() = default;

    // Appends the map's control points and takes its name; an unknown value
    // gives a black-to-white ramp marked as the default map, without a name.
    void setStandardColormap(int value);
    // The default map with the segments between consecutive control points
    // coloured, named and flagged as this generator is.
    void generate(ImageColormap& colormap) const;
    // Colours entries trunc(from x 255) up to, not including, trunc(to x 255);
    // the last entry belongs to the next segment, and 255 stays red.
    static void fillSegment(const ControlPoint& from, const ControlPoint& to, ImageColormap& colormap);

    const std::vector<ControlPoint>& controlPoints() const { return mPoints; }
    const std::string& name() const { return mName; }
    bool isDefault() const { return mDefault; }

private:
    std::vector<ControlPoint> mPoints;
    std::string mName;
    bool mDefault = false;
};

struct StandardColormapEntry
{
    std::string name;
    int id = 0;
    int position = 0;
};

ImageColormap makeStandardColormap(int value);
ImageColormap makeStandardColormapByName(const std::string& name);
// Exact, case-sensitive match; 0 ("Gray") when no name matches.
int standardColormapId(const std::string& name);
int standardColormapCount();
// The map shown at a dialog position; the output is left alone when no map
// has that position.
void standardColormapEntry(int position, StandardColormapEntry& entry);
void standardColormapName(int position, std::string& name, int& id);

} // namespace OstrelNative
