#include "settings/AnnotationSettings.h"

#include "settings/Settings.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDataStream>
#include <QMetaType>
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

bool isColorRow(int row)
{
    return row == AnnotationSettings::TextColor || row == AnnotationSettings::TextBackgroundColor
        || row == AnnotationSettings::ArrowColor;
}

// The colour a stored value holds; false when it holds none. The settings file
// keeps a colour as its serialised form, whose colour model is one byte that a
// damaged file can set to anything, and no QColor may carry a model outside
// its enumeration (copying one is undefined). So a stored colour is checked in
// that serialised form, inside the toolkit, before a QColor is taken from it.
// Colour names (as hand-written files hold) are read as the toolkit reads them.
bool storedColor(const QVariant& value, QColor* color)
{
    if (value.userType() == QMetaType::QString) {
        const QString text = value.toString();
        if (!QColor::isValidColor(text))
            return false;
        *color = QColor(text);
        return true;
    }
    if (value.userType() != QMetaType::QColor)
        return false;
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        if (!QMetaType::save(out, QMetaType::QColor, value.constData()))
            return false;
    }
    QDataStream in(bytes);
    qint8 spec = 0;
    in >> spec;
    if (in.status() != QDataStream::Ok || spec < qint8(QColor::Rgb) || spec > qint8(QColor::ExtendedRgb))
        return false;
    QDataStream again(bytes);
    QColor checked;
    again >> checked;
    if (again.status() != QDataStream::Ok || !checked.isValid())
        return false;
    *color = checked;
    return true;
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
    if (!isRow(row))
        return QColor();
    QColor color;
    if (storedColor(mData->items.at(row).value, &color) || storedColor(mData->items.at(row).defaultValue, &color))
        return color;
    return QColor();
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
    for (int row = 0; row < kRowCount; ++row) {
        const QVariant stored = settings.userValue(kAnnotationsGroup, QLatin1String(kKeys[row]));
        // A colour the file does not hold intact is not kept: the built-in one
        // takes its place (and is what a later save writes). So does any
        // value neither store holds, as when the start-up defaults could not
        // be written.
        QColor color;
        if (!stored.isValid() || (isColorRow(row) && !storedColor(stored, &color)))
            setValue(row, mData->items.at(row).defaultValue);
        else
            setValue(row, stored);
    }
}

void AnnotationSettings::save(Settings& settings) const
{
    for (int row = 0; row < kRowCount; ++row)
        settings.setUserValue(kAnnotationsGroup, QLatin1String(kKeys[row]), mData->items.at(row).value);
}

void AnnotationSettings::writeDefaults(Settings& settings) const
{
    for (int row = 0; row < kRowCount; ++row) {
        settings.setUserDefault(kAnnotationsGroup, QLatin1String(kKeys[row]), mData->items.at(row).defaultValue);
    }
}
