// A check box whose text wraps onto further lines when its column is too
// narrow for one, the box beside the first line; given room it looks and
// sizes like a plain check box.
#pragma once

#include <QCheckBox>

class WrappingCheckBox : public QCheckBox
{
    Q_OBJECT

public:
    explicit WrappingCheckBox(QWidget* parent = nullptr);
    explicit WrappingCheckBox(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    // The check box's size around a block of text of the given size.
    QSize sizeFor(const QSize& text) const;
    // What the box, its margins and the spacing take of the width.
    int boxWidth() const;
    // The text laid out in lines no wider than the given width.
    QSize textSize(int width) const;
    int textFlags() const;
};
