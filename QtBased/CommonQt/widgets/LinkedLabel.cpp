/*
 * Shows a picture under a hand cursor and passes the stored address to the desktop when any mouse
 * button is released over it.
 */
#include "widgets/LinkedLabel.h"

#include <QDesktopServices>
#include <QUrl>

LinkedLabel::LinkedLabel(const QString& url, const QPixmap& picture, QWidget* parent) : QLabel(parent), mUrl(url)
{
    setPixmap(picture);
    setCursor(Qt::PointingHandCursor);
}

void LinkedLabel::mouseReleaseEvent(QMouseEvent*)
{
    QDesktopServices::openUrl(QUrl(mUrl));
}
