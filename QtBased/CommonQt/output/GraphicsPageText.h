// One line of text on a printed page (title, date, page number, folder). The
// page scene is in printer device pixels, so the text is laid out with the
// printer's metrics: a 12-point title is as tall on the page as it is on paper.
#pragma once

#include <QGraphicsTextItem>

class QPaintDevice;

class GraphicsPageText : public QGraphicsTextItem
{
    Q_OBJECT

public:
    enum { Type = QGraphicsItem::UserType + 894 };

    GraphicsPageText(const QString& text, const QFont& font, QPaintDevice* device,
                     QGraphicsItem* parent = nullptr);

    int type() const override { return Type; }
};
