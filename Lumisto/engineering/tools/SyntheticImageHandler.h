// The synthetic image tool's mouse tool: a left press on the view is reported
// as the image pixel under it, rounded to the nearest whole pixel.
#pragma once

#include "views/ImageViewHandler.h"

#include <QPoint>

class SyntheticImageHandler : public ImageViewHandler
{
    Q_OBJECT

public:
    static constexpr int kId = 101;

    SyntheticImageHandler();

    bool mousePressEvent(QMouseEvent* event) override;

signals:
    void clickedOnImage(const QPoint& pixel);
};
