// The chess-board counter's mouse tool: every mouse release on the view is
// reported with its viewport position and taken.
#pragma once

#include "views/ImageViewHandler.h"

#include <QPoint>

class ChessBoardHandler : public ImageViewHandler
{
    Q_OBJECT

public:
    static constexpr int kId = 106;

    ChessBoardHandler();

    bool mouseReleaseEvent(QMouseEvent* event) override;

signals:
    void clickedOnImage(const QPoint& position);
};
