// The positioning page below the live view of a hood run: the camera zoom as
// a slider of the field width with Zoom In and Zoom Out buttons, and the
// field's width and height. Moving it makes the protocol's image area a width
// chosen by hand and drives the lens there.
#pragma once

#include <QWidget>

class ProtocolWindow;
class QLabel;
class QPushButton;
class QSlider;

class RunPositionWidget : public QWidget
{
    Q_OBJECT

public:
    RunPositionWidget(ProtocolWindow* window, QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~RunPositionWidget() override;

    // Loads the slider and the size from the protocol; the lens is not moved.
    void refresh();

    QSlider* slider() const { return mSlider; }
    QLabel* widthLabel() const { return mWidth; }
    QLabel* heightLabel() const { return mHeight; }
    QPushButton* zoomInButton() const { return mZoomIn; }
    QPushButton* zoomOutButton() const { return mZoomOut; }

public slots:
    void valueChanged(int value);
    // Zoom In: a smaller field.
    void minusClicked();
    // Zoom Out: a larger field.
    void plusClicked();

private:
    bool isHood() const;
    void showSize(float width, float height);
    void step(int direction);

    ProtocolWindow* mWindow;
    QSlider* mSlider;
    QPushButton* mZoomIn;
    QPushButton* mZoomOut;
    QLabel* mWidth;
    QLabel* mHeight;
};
