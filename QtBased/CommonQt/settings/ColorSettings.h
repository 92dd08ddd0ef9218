// The colours of the analysis overlays: lane frame, lanes, bands, band
// attribute texts, the molecular-weight legend and volumes, each with its
// normal colour and, for frame, lanes and volumes, a colour for the selected
// state. Stored in the user group "Colors"; copies share their colours until
// one of them changes a colour.
#pragma once

#include <QColor>
#include <QSharedDataPointer>
#include <QString>
#include <QVector>

class Settings;

struct ColorSettingItem
{
    int id = 0;
    const char* name = "";
    QColor factoryDefaultColor;
    QColor defaultColor;
    bool hasSelectedColor = false;
    QColor factorySelectedColor;
    QColor selectedColor;
};

class ColorSettings
{
public:
    // The fixed meaning of each row.
    enum Layer { LaneFrame = 0, Lane = 1, Band = 2, BandAttribute = 3, MWLegend = 4, Volume = 5 };
    static constexpr int kLayerCount = 6;

    ColorSettings();
    ColorSettings(const ColorSettings& other);
    ColorSettings& operator=(const ColorSettings& other);
    virtual ~ColorSettings();

    int layerCount() const { return kLayerCount; }
    QString layerName(int row) const;
    QColor defaultColor(int row) const;
    bool hasSelectedColor(int row) const;
    QColor selectedColor(int row) const;
    void setDefaultColor(int row, const QColor& color);
    void setSelectedColor(int row, const QColor& color);

    void load(const Settings& settings);
    // With shown (the colours a dialog showed), only the colours that
    // differ from it are written: what the user did not change is never
    // written, a stand-in for a value not known included.
    void save(Settings& settings, const ColorSettings* shown = nullptr) const;
    // Writes the factory colour of every key the stores do not hold yet.
    void writeDefaults(Settings& settings) const;

private:
    class Data;
    QSharedDataPointer<Data> mData;
};
