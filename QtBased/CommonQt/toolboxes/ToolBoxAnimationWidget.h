// The slide-out and slide-in of the Analysis Tool Box and the thin strip that
// stays while it is hidden. Both animations work on one picture of the dock
// taken when the hiding starts, while the dock only narrows or widens.
#pragma once

#include <QPixmap>
#include <QWidget>

class QTimeLine;

class ToolBoxAnimationWidget : public QWidget
{
    Q_OBJECT

public:
    // The widget must be a page of the dock's outer page stack.
    explicit ToolBoxAnimationWidget(QWidget* dock, QWidget* parent = nullptr,
                                    Qt::WindowFlags flags = Qt::WindowFlags());
    ~ToolBoxAnimationWidget() override;

    bool isCollapsed() const { return mCollapsed; }
    QTimeLine* timeLine() const { return mTimeLine; }
    const QPixmap& picture() const { return mPicture; }

public slots:
    void hideDock();
    void onFrameChanged(int frame);
    void onFinished();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Shows page 0 (the content) or page 1 (this strip) of the outer stack.
    void showOuterPage(int index);

    QWidget* mDock = nullptr;
    QTimeLine* mTimeLine = nullptr;
    QPixmap mPicture;
    bool mCollapsed = false;
};
