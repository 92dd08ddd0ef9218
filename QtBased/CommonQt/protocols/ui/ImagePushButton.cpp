/*
 * Paints a button from its pixmap; the size hint divides by the pixel ratio, so a high-density
 * picture asks for its logical size.
 */
#include "protocols/ui/ImagePushButton.h"

#include <QPainter>

ImagePushButton::ImagePushButton(const QPixmap& picture, QWidget* parent)
    : QAbstractButton(parent), mPicture(picture.copy())
{
}

QSize ImagePushButton::sizeHint() const
{
    return mPicture.size() / mPicture.devicePixelRatio();
}

void ImagePushButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect rect = mPicture.rect();
    painter.drawPixmap(rect, mPicture, rect);
}
