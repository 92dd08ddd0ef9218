// A combo box of named colours, each entry drawn with a swatch of its colour
// in front of its name. The colour of an entry is kept in its user data. A
// choice by the user is reported with its colour as well as its index.
#pragma once

#include <QColor>
#include <QComboBox>

class ColorComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit ColorComboBox(QWidget* parent = nullptr);

    // Black, White, Red, Dark red, Green, Dark green, Blue, Dark blue, Cyan,
    // Dark cyan, Magenta, Dark magenta, Yellow, Dark yellow, Gray, Dark gray
    // and Light gray, appended in that order.
    void insertStandardColors();
    void addColor(const QColor& color, const QString& name);
    // Puts an entry before the one at the index (at the end for an index past it).
    void insertColor(int index, const QColor& color, const QString& name);
    QColor color(int index) const;
    QColor currentColor() const { return color(currentIndex()); }
    // The first entry with exactly this colour; -1 when there is none.
    int findColor(const QColor& color) const;
    // Makes the colour's entry current; a colour the list lacks gets one
    // "Custom" entry at the end, which the next such colour reuses.
    void setCurrentColor(const QColor& color);

signals:
    // The user chose an entry (not emitted for changes made in code).
    void activated(const QColor& color);
};
