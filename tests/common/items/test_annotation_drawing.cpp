// Annotations at the edges of what may be read from a file or the clipboard
// are drawn for real: the glyph cache sizes its buffers from the font size
// times the transform, which is where unchecked records used to crash.
#include "document/AnnotationData.h"
#include "items/AnnotationText.h"

#include <QGraphicsScene>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

TEST(AnnotationDrawing, TheLargestTextsTheToolsMakeDraw)
{
    struct Case
    {
        const char* name;
        QTransform transform;
        int pointSize;
        int pixelSize;
    };
    const Case cases[] = {
        {"largest point size, quarter turn", QTransform().rotate(90), int(AnnotationData::kMaxPointSize), 0},
        {"largest point size, mirrored", QTransform::fromScale(-1, 1), int(AnnotationData::kMaxPointSize), 0},
        {"largest pixel size, squashed to the limit", QTransform(1, 0, 0, AnnotationData::kMinTransformDeterminant, 0, 0),
         0, AnnotationData::kMaxPixelSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnnotationData data(0);
        data.setText(QStringLiteral("Wg"));
        data.setTransform(c.transform);
        QFont font = data.font();
        if (c.pointSize > 0)
            font.setPointSize(c.pointSize);
        else
            font.setPixelSize(c.pixelSize);
        data.setFont(font);
        ASSERT_TRUE(data.isDrawable());
        AnnotationData read;
        ASSERT_TRUE(read.fromByteArray(data.toByteArray()));

        QGraphicsScene scene;
        auto* item = new AnnotationText(read);
        scene.addItem(item);
        QImage picture(256, 256, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::white);
        QPainter painter(&picture);
        // One to one over the item's first pixels, so the glyphs are drawn at full size.
        const QRectF bounds = item->sceneBoundingRect();
        scene.render(&painter, QRectF(0, 0, 256, 256), QRectF(bounds.topLeft(), QSizeF(256, 256)));
        painter.end();
        EXPECT_FALSE(picture.isNull());
    }
}
