// The gel cooking dialog's mouse tool on its own view: a drag on empty image
// draws a rubber band that becomes a measuring rectangle; presses on a
// rectangle are left to the view, which selects, moves and resizes it. Keys:
// Delete removes the selected rectangles, T edits the display transform,
// + and - zoom, Ctrl+D duplicates the one selected rectangle.
#pragma once

#include "views/ImageViewHandler.h"

#include <QPoint>
#include <QRect>

class CookingDialog;
class QRubberBand;

class CookingHandler : public ImageViewHandler
{
    Q_OBJECT

public:
    static constexpr int kId = 106;

    explicit CookingHandler(CookingDialog* dialog);
    ~CookingHandler() override;

    bool keyPressEvent(QKeyEvent* event) override;
    bool mousePressEvent(QMouseEvent* event) override;
    bool mouseMoveEvent(QMouseEvent* event) override;
    bool mouseReleaseEvent(QMouseEvent* event) override;

signals:
    // A dragged rectangle in viewport pixels.
    void rectDefined(const QRect& rect);

private:
    CookingDialog* mDialog;
    QRubberBand* mRubberBand = nullptr;
    QPoint mPress;
};
