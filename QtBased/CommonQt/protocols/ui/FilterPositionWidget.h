// The strip of the filter prompt: the three slider positions "No Filter",
// "Filter 1" and "Filter 2" with a pointer that slides to the wanted one.
#pragma once

#include <QWidget>

class QTimeLine;

class FilterPositionWidget : public QWidget
{
    Q_OBJECT

public:
    explicit FilterPositionWidget(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~FilterPositionWidget() override;

    // Slides the pointer to the position (0 none, 1, 2); any other position
    // has no place on the strip. Nothing when it is the position already shown.
    void setPosition(int position);
    int position() const { return mPosition; }
    // The pointer's left edge in pixels; its time line's current frame.
    int pointerX() const;
    // The pointer's resting place for a position.
    int targetX(int position) const;
    QTimeLine* timeLine() const { return mTimeLine; }

    static QFont stripFont();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Width of the widest label, "Filter X", in the strip font.
    int labelWidth() const;

    int mPosition = -1;
    QTimeLine* mTimeLine = nullptr;
};
