// Fuzz entry for annotation clipboard data: every record that reads is drawn
// the way a paste shows it, so a record the glyph cache cannot draw is caught.
//   fuzz_annotation_clipboard -max_len=4096 tests/fuzz/corpus/annotation_clipboard
#include "FuzzSupport.h"

#include "document/AnnotationData.h"
#include "items/AnnotationArrow.h"
#include "items/AnnotationText.h"

#include <QGraphicsScene>
#include <QImage>
#include <QPainter>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    useFuzzApplication();
    QList<AnnotationData> records;
    if (!readAnnotationClipboardData(fuzzBytes(data, size), &records))
        return 0;
    QGraphicsScene scene;
    for (const AnnotationData& record : qAsConst(records)) {
        if (record.isText())
            scene.addItem(new AnnotationText(record));
        else if (record.isArrow())
            scene.addItem(new AnnotationArrow(record));
    }
    QImage picture(64, 64, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    for (QGraphicsItem* item : scene.items()) {
        const QRectF bounds = item->sceneBoundingRect();
        scene.render(&painter, QRectF(0, 0, 64, 64), QRectF(bounds.topLeft(), QSizeF(64, 64)));
    }
    return 0;
}
