/*
 * Lays out a text in a device's metrics; the device is set before font and text, so that both are
 * measured with it.
 */
#include "output/GraphicsPageText.h"

#include <QAbstractTextDocumentLayout>
#include <QTextDocument>

GraphicsPageText::GraphicsPageText(const QString& text, const QFont& font, QPaintDevice* device,
                                   QGraphicsItem* parent)
    : QGraphicsTextItem(parent)
{
    if (device)
        document()->documentLayout()->setPaintDevice(device);
    setFont(font);
    setPlainText(text);
}
