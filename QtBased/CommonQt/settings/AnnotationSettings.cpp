#include "settings/AnnotationSettings.h"

#include "settings/Settings.h"

#include <QCoreApplication>
#include <QSharedData>

namespace {

const QString kAnnotationsGroup = QStringLiteral("Annotations");

const char* const kKeys[AnnotationSettings::kRowCount] = {
    "TextColor", "TextBackgroundColor", "Font", "PointSize", "ArrowColor", "ArrowSize",
};

bool isRow(int row)
{
    return row >= 0 && row < AnnotationSettings::kRowCount;
}

} // namespace

class AnnotationSettings::Data : public QSharedData
{
public:
    QVector<AnnotationSettingItem> items;
};

AnnotationSettings::AnnotationSettings()
    : mData(new Data)
{
    const QVariant defaults[kRowCount] = {
        QColor(255, 0, 0),
        QColor(0, 0, 0, 0),
        // The font row holds the font's text form.
        QFont(QStringLiteral("Arial")).toString(),
        22,
        QColor(255, 0, 0),
        10,
    };
    const char* const labels[kRowCount] = {
        QT_TRANSLATE_NOOP("QObject", "Annotation Text"),
        QT_TRANSLATE_NOOP("QObject", "Annotation Background"),
        QT_TRANSLATE_NOOP("QObject", "Annotation Font"),
        QT_TRANSLATE_NOOP("QObject", "Annotation Point Size"),
        QT_TRANSLATE_NOOP("QObject", "Arrow"),
        QT_TRANSLATE_NOOP("QObject", "Arrow Size"),
    };
    mData->items.reserve(kRowCount);
    for (int row = 0; row < kRowCount; ++row) {
        AnnotationSettingItem item;
        item.id = row;
        item.label = QCoreApplication::translate("QObject", labels[row]);
        item.defaultValue = defaults[row];
        item.value = defaults[row];
        mData->items.append(item);
    }
}

AnnotationSettings::AnnotationSettings(const AnnotationSettings& other) = default;
AnnotationSettings& AnnotationSettings::operator=(const AnnotationSettings& other) = default;
AnnotationSettings::~AnnotationSettings() = default;

QString AnnotationSettings::label(int row) const
{
    return isRow(row) ? mData->items.at(row).label : QString();
}

QVariant AnnotationSettings::value(int row) const
{
    return isRow(row) ? mData->items.at(row).value : QVariant();
}

QColor AnnotationSettings::color(int row) const
{
    return value(row).value<QColor>();
}

QFont AnnotationSettings::font(int row) const
{
    QFont font;
    font.fromString(value(row).toString());
    return font;
}

int AnnotationSettings::intValue(int row) const
{
    return value(row).toInt();
}

void AnnotationSettings::setValue(int row, const QVariant& value)
{
    if (isRow(row))
        mData->items[row].value = value;
}

void AnnotationSettings::load(const Settings& settings)
{
    for (int row = 0; row < kRowCount; ++row)
        setValue(row, settings.userValue(kAnnotationsGroup, QLatin1String(kKeys[row])));
}

void AnnotationSettings::save(Settings& settings) const
{
    for (int row = 0; row < kRowCount; ++row)
        settings.setUserValue(kAnnotationsGroup, QLatin1String(kKeys[row]), mData->items.at(row).value);
}

void AnnotationSettings::writeDefaults(Settings& settings) const
{
    for (int row = 0; row < kRowCount; ++row) {
        if (!settings.containsUserValue(kAnnotationsGroup, QLatin1String(kKeys[row])))
            settings.setUserValue(kAnnotationsGroup, QLatin1String(kKeys[row]), mData->items.at(row).defaultValue);
    }
}
