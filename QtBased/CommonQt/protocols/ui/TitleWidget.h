// The coloured title bar over the step selector and the run panel of a
// protocol window: a centred bold text on a diagonal two-colour gradient.
#pragma once

#include <QColor>
#include <QWidget>

class QLabel;

class TitleWidget : public QWidget
{
    Q_OBJECT

public:
    explicit TitleWidget(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~TitleWidget() override;

    QString text() const { return mText; }
    void setText(const QString& text);
    // Top-left and bottom-right colours of the gradient.
    void setColors(const QColor& topLeft, const QColor& bottomRight);
    // Shows the text in the colour of that name (a light text on the dark bar).
    void setTextColor(const QString& colorName);

    QLabel* label() const { return mLabel; }
    QColor topLeftColor() const { return mTopLeft; }
    QColor bottomRightColor() const { return mBottomRight; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString mText;
    QLabel* mLabel = nullptr;
    QColor mTopLeft{0, 143, 218};
    QColor mBottomRight{Qt::white};
};
