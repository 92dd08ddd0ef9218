/*
 * Keeps the colours of six overlay layers in memory and moves them to and from a settings store.
 * One row number ties everything together: it indexes the constant table of factory colours and
 * keys, the item list built from that table, and the public accessors. A new object holds the
 * factory colours until load() replaces them; save() writes the current colours back, while
 * writeDefaults() offers the factory ones. The items sit in shared data, so a setter on one copy
 * detaches it and leaves the other copies as they were.
 */
#include "settings/ColorSettings.h"

#include "settings/Settings.h"

#include <QCoreApplication>
#include <QSharedData>

namespace {

const QString kColorsGroup = QStringLiteral("Colors");

// selectedKey is null wherever hasSelected is false, so load, save and writeDefaults test
// hasSelected before they use the key.
struct LayerRow
{
    const char* name;
    QRgb normal;
    bool hasSelected;
    QRgb selected;
    const char* normalKey;
    const char* selectedKey;
};

// The order must follow ColorSettings::Layer, since a row number indexes both. The last two
// columns are the keys colours are stored under: with a key renamed, the value stored under the
// old one is no longer found.
const LayerRow kLayerTable[ColorSettings::kLayerCount] = {
    {QT_TRANSLATE_NOOP("ColorSettings", "Lane Frame"), qRgb(0, 0, 255), true, qRgb(255, 0, 0), "Frame Default", "Frame Selected"},
    {QT_TRANSLATE_NOOP("ColorSettings", "Lane"), qRgb(0, 0, 255), true, qRgb(255, 0, 0), "Lane Default", "Lane Selected"},
    {QT_TRANSLATE_NOOP("ColorSettings", "Band"), qRgb(255, 0, 255), false, qRgb(255, 0, 0), "Band Default", nullptr},
    {QT_TRANSLATE_NOOP("ColorSettings", "Band Attribute"), qRgb(255, 0, 0), false, qRgb(255, 0, 0), "Band Attributes", nullptr},
    {QT_TRANSLATE_NOOP("ColorSettings", "MW Legend"), qRgb(0, 0, 0), false, qRgb(255, 0, 0), "MW Legend", nullptr},
    {QT_TRANSLATE_NOOP("ColorSettings", "Volume"), qRgb(0, 0, 255), true, qRgb(255, 0, 0), "Volume Default", "Volume Selected"},
};

// A stored colour is its ARGB value; the alpha byte is not trusted and the
// colour always loads opaque. The value may come back as a signed number or
// as text, so the low 32 bits are taken whatever the form.
QColor colorFromStored(const QVariant& value)
{
    // Opaque red is 0xffff0000: stored as 4294901760 or as the signed -65536, the mask gives the
    // same 32 bits, hence 255, 0, 0. Text that is no number converts to 0 and so loads as black.
    const QRgb argb = static_cast<QRgb>(value.toLongLong() & 0xffffffffLL);
    return QColor(qRed(argb), qGreen(argb), qBlue(argb));
}

QVariant storedForm(const QColor& color)
{
    // Unsigned, so opaque blue is stored as 4278190335. The alpha is written too, but
    // colorFromStored() drops it.
    return QVariant(static_cast<uint>(color.rgba()));
}

} // namespace

class ColorSettings::Data : public QSharedData
{
public:
    QVector<ColorSettingItem> items;
};

ColorSettings::ColorSettings()
    : mData(new Data)
{
    mData->items.reserve(kLayerCount);
    for (int row = 0; row < kLayerCount; ++row) {
        const LayerRow& layer = kLayerTable[row];
        ColorSettingItem item;
        item.id = row;
        // Only the pointer is kept; the literals in the table live as long as the program.
        item.name = layer.name;
        item.factoryDefaultColor = QColor(layer.normal);
        item.defaultColor = item.factoryDefaultColor;
        item.hasSelectedColor = layer.hasSelected;
        // Filled for rows without a selected state too, so selectedColor() answers red for them;
        // load and save pass that colour by.
        item.factorySelectedColor = QColor(layer.selected);
        item.selectedColor = item.factorySelectedColor;
        mData->items.append(item);
    }
}

// Defaulted here rather than in the header because the shared pointer needs the complete Data type
// to copy or release it.
ColorSettings::ColorSettings(const ColorSettings& other) = default;
ColorSettings& ColorSettings::operator=(const ColorSettings& other) = default;
ColorSettings::~ColorSettings() = default;

// Rows outside the table read as nothing and are not written.
static bool isRow(int row)
{
    return row >= 0 && row < ColorSettings::kLayerCount;
}

QString ColorSettings::layerName(int row) const
{
    // Translated at each call, so the name follows a translator installed later.
    return isRow(row) ? QCoreApplication::translate("ColorSettings", mData->items.at(row).name) : QString();
}

QColor ColorSettings::defaultColor(int row) const
{
    return isRow(row) ? mData->items.at(row).defaultColor : QColor();
}

bool ColorSettings::hasSelectedColor(int row) const
{
    return isRow(row) && mData->items.at(row).hasSelectedColor;
}

QColor ColorSettings::selectedColor(int row) const
{
    return isRow(row) ? mData->items.at(row).selectedColor : QColor();
}

void ColorSettings::setDefaultColor(int row, const QColor& color)
{
    if (isRow(row))
        mData->items[row].defaultColor = color;
}

void ColorSettings::setSelectedColor(int row, const QColor& color)
{
    if (isRow(row))
        mData->items[row].selectedColor = color;
}

void ColorSettings::load(const Settings& settings)
{
    // A colour neither store holds is the factory one: the start-up defaults
    // may not have reached a file that cannot be written.
    const auto stored = [&settings](const char* key, const QColor& factory) {
        const QVariant value = settings.userValue(kColorsGroup, QLatin1String(key));
        return value.isValid() ? colorFromStored(value) : factory;
    };
    for (int row = 0; row < kLayerCount; ++row) {
        const LayerRow& layer = kLayerTable[row];
        setDefaultColor(row, stored(layer.normalKey, QColor(layer.normal)));
        if (layer.hasSelected)
            setSelectedColor(row, stored(layer.selectedKey, QColor(layer.selected)));
    }
}

void ColorSettings::save(Settings& settings, const ColorSettings* shown) const
{
    for (int row = 0; row < kLayerCount; ++row) {
        const LayerRow& layer = kLayerTable[row];
        // Without shown, all nine colours are written. With it, a user who changed only the lane's
        // normal colour causes one write, to "Lane Default".
        if (!shown || shown->defaultColor(row) != defaultColor(row))
            settings.setUserValue(kColorsGroup, QLatin1String(layer.normalKey), storedForm(defaultColor(row)));
        if (layer.hasSelected && (!shown || shown->selectedColor(row) != selectedColor(row)))
            settings.setUserValue(kColorsGroup, QLatin1String(layer.selectedKey), storedForm(selectedColor(row)));
    }
}

void ColorSettings::writeDefaults(Settings& settings) const
{
    for (int row = 0; row < kLayerCount; ++row) {
        const LayerRow& layer = kLayerTable[row];
        const ColorSettingItem& item = mData->items.at(row);
        // Takes the factory colour, not the current one, so earlier calls to load() or the setters
        // do not affect what is written.
        settings.setUserDefault(kColorsGroup, QLatin1String(layer.normalKey), storedForm(item.factoryDefaultColor));
        if (layer.hasSelected)
            settings.setUserDefault(kColorsGroup, QLatin1String(layer.selectedKey), storedForm(item.factorySelectedColor));
    }
}
