/*
 * Builds a list of named colours in which an entry carries its QColor as user data, and turns
 * indexes into colours and back. Reading, searching and the colour signal all go through that
 * data, so names and icons are for display alone. Setting a colour searches first, and adds or
 * repaints a custom entry at the end only when the search fails.
 */
#include "widgets/ColorComboBox.h"

#include <QPainter>
#include <QPixmap>

namespace {

QIcon swatch(const QColor& color)
{
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setPen(Qt::darkGray);
    painter.setBrush(color);
    // With the one-pixel pen the outline covers pixels 1 to 14, which leaves one clear pixel on
    // each side of the 16.
    painter.drawRect(1, 1, 13, 13);
    return QIcon(picture);
}

} // namespace

namespace {

// Marks the entry setCurrentColor added for a colour the list lacked.
constexpr int kCustomRole = Qt::UserRole + 1;

} // namespace

ColorComboBox::ColorComboBox(QWidget* parent) : QComboBox(parent)
{
    setIconSize(QSize(16, 16));
    connect(this, QOverload<int>::of(&QComboBox::activated), this, [this](int index) { emit activated(color(index)); });
}

void ColorComboBox::insertStandardColors()
{
    const std::pair<Qt::GlobalColor, const char*> colors[] = {
        {Qt::black, QT_TR_NOOP("Black")},
        {Qt::white, QT_TR_NOOP("White")},
        {Qt::red, QT_TR_NOOP("Red")},
        {Qt::darkRed, QT_TR_NOOP("Dark red")},
        {Qt::green, QT_TR_NOOP("Green")},
        {Qt::darkGreen, QT_TR_NOOP("Dark green")},
        {Qt::blue, QT_TR_NOOP("Blue")},
        {Qt::darkBlue, QT_TR_NOOP("Dark blue")},
        {Qt::cyan, QT_TR_NOOP("Cyan")},
        {Qt::darkCyan, QT_TR_NOOP("Dark cyan")},
        {Qt::magenta, QT_TR_NOOP("Magenta")},
        {Qt::darkMagenta, QT_TR_NOOP("Dark magenta")},
        {Qt::yellow, QT_TR_NOOP("Yellow")},
        {Qt::darkYellow, QT_TR_NOOP("Dark yellow")},
        {Qt::gray, QT_TR_NOOP("Gray")},
        {Qt::darkGray, QT_TR_NOOP("Dark gray")},
        {Qt::lightGray, QT_TR_NOOP("Light gray")},
    };
    for (const auto& entry : colors)
        addColor(QColor(entry.first), tr(entry.second));
}

void ColorComboBox::addColor(const QColor& color, const QString& name)
{
    addItem(swatch(color), name, color);
}

void ColorComboBox::insertColor(int index, const QColor& color, const QString& name)
{
    insertItem(index, swatch(color), name, color);
}

void ColorComboBox::setCurrentColor(const QColor& color)
{
    int index = findColor(color);
    if (index < 0) {
        // Only the last entry is looked at: after the 17 standard colours a first unknown colour
        // becomes index 17, and a second one repaints index 17 instead of adding 18.
        const int last = count() - 1;
        if (last >= 0 && itemData(last, kCustomRole).toBool()) {
            setItemIcon(last, swatch(color));
            setItemData(last, color);
            index = last;
        } else {
            addColor(color, tr("Custom"));
            index = count() - 1;
            setItemData(index, true, kCustomRole);
        }
    }
    setCurrentIndex(index);
}

QColor ColorComboBox::color(int index) const
{
    return index < 0 || index >= count() ? QColor() : itemData(index).value<QColor>();
}

int ColorComboBox::findColor(const QColor& color) const
{
    for (int i = 0; i < count(); ++i) {
        const QColor entry = this->color(i);
        // An entry without a colour reads as an invalid QColor, whose rgba is that of opaque
        // black; without the first test it would be found for black.
        if (entry.isValid() && entry.rgba() == color.rgba())
            return i;
    }
    return -1;
}
