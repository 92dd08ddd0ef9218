/*
 * Writes the crop rectangle's size across its middle whenever the item is painted. The base paint
 * calls paintLabel, which takes its two texts from labelLines and its font size from
 * labelPointSize, then keeps the area they cover in mLabelRect. The image is read for its pixel
 * and physical size and is not owned.
 */
#include "views/CropGraphicsRectItem.h"

#include "document/ScanImage.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

CropGraphicsRectItem::CropGraphicsRectItem(ScanImage* image, qreal width, qreal height, QGraphicsItem* parent,
                                           QGraphicsScene* scene)
    : GraphicsRectItem(width, height, parent, scene), mImage(image)
{
    // A non-empty label makes the base paint call the label painter.
    setLabel(QStringLiteral(" "));
}

CropGraphicsRectItem::~CropGraphicsRectItem() = default;

QStringList CropGraphicsRectItem::labelLines() const
{
    const qreal width = rect().width();
    const qreal height = rect().height();
    QStringList lines;
    lines << tr("%1 x %2 pixels").arg(width, 0, 'g', 6).arg(height, 0, 'g', 6);
    double widthMm = 0.0;
    double heightMm = 0.0;
    // A 200 pixel wide rectangle on an image 1000 pixels and 50 mm wide gives 200 * 50 / 1000 =
    // 10.0 mm. Without an image, or with an empty one, both sizes stay 0.0 and nothing is divided
    // by zero.
    if (mImage && mImage->width() > 0 && mImage->height() > 0) {
        widthMm = width * mImage->widthMm() / mImage->width();
        heightMm = height * mImage->heightMm() / mImage->height();
    }
    lines << tr("%1 x %2 mm").arg(widthMm, 0, 'f', 1).arg(heightMm, 0, 'f', 1);
    return lines;
}

int CropGraphicsRectItem::labelPointSize(qreal scale)
{
    // Dividing by the scale evens out the zoom within the limits: 0.5 gives 20 points, 2 gives 5
    // and is raised to 10, 0.05 gives 200 and is cut to 100.
    const qreal points = scale > 0.0 ? 10.0 / scale : 100.0;
    return static_cast<int>(std::clamp(points, 10.0, 100.0));
}

void CropGraphicsRectItem::paintLabel(QPainter* painter, const QStyleOptionGraphicsItem*)
{
    const QStringList lines = labelLines();
    QFont font(QStringLiteral("Helvetica"));
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    font.setPointSize(labelPointSize(painterScale(painter->worldTransform())));
    const QFontMetricsF metrics(font);
    const QRectF box1 = metrics.boundingRect(lines[0]);
    const QRectF box2 = metrics.boundingRect(lines[1]);
    const QPointF centre = rect().center();
    const qreal h1 = box1.height();
    const qreal h2 = box2.height();
    // These are text baselines, not box tops. With both heights 12 they lie 2 above and 10 below
    // the centre, one line height apart.
    const QPointF baseline1(centre.x() - box1.width() / 2, centre.y() + h1 / 3 - h1 / 2);
    const QPointF baseline2(centre.x() - box2.width() / 2, centre.y() + h1 / 2 + h2 / 3);
    painter->setFont(font);
    painter->drawText(baseline1, lines[0]);
    painter->drawText(baseline2, lines[1]);
    const QRectF rect1(baseline1.x(), baseline1.y() - metrics.ascent(), box1.width(), h1);
    const QRectF rect2(baseline2.x(), baseline2.y() - metrics.ascent(), box2.width(), h2);
    const QRectF labelRect = rect1 | rect2;
    if (labelRect != mLabelRect) {
        prepareGeometryChange();
        mLabelRect = labelRect;
    }
}
