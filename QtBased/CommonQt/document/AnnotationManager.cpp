/*
 * Keeps the annotation records in a map keyed by id and carries them to and from the document's
 * XML. Every stored id lies below the counter mNextId: mUpdateAnnotation refuses ids above it, and
 * both it and readXml move it on when they use its value. Ids are not written to the file, so
 * readXml gives each record a fresh one.
 */
#include "document/AnnotationManager.h"

#include "settings/XmlHelpers.h"

#include <QDebug>

AnnotationManager::AnnotationManager(ScanDataItem* document, QObject* parent)
    : QObject(parent)
    , mDocument(document)
{
}

AnnotationManager::~AnnotationManager() = default;

AnnotationData AnnotationManager::annotation(int id) const
{
    return mAnnotations.value(id, AnnotationData());
}

// With the counter at 3, id 2 adds or replaces a record, id 3 is stored and moves the counter to
// 4, and id 5 is refused.
void AnnotationManager::mUpdateAnnotation(const AnnotationData& data)
{
    if (data.id() == -1) {
        qDebug() << "AnnotationManager::mUpdateAnnotation: Passed in an invalid AnnotationData";
        return;
    }
    if (data.id() > mNextId) {
        qDebug() << "AnnotationManager::mUpdateAnnotation: Id is greater than the next available?  You make boo-boo.";
        return;
    }
    if (data.id() == mNextId)
        ++mNextId;
    mAnnotations.insert(data.id(), data);
}

void AnnotationManager::mDeleteAnnotation(const AnnotationData& data)
{
    if (data.id() == -1) {
        qDebug() << "AnnotationManager::mDeleteAnnotation: Passed in an invalid AnnotationData";
        return;
    }
    // The counter does not go back, so the id is not handed out again and an undo can store the
    // record under its old id.
    mAnnotations.remove(data.id());
}

void AnnotationManager::writeXml(QDomDocument& doc) const
{
    QDomElement root = doc.documentElement();
    QDomElement annotations = doc.createElement(QStringLiteral("annotations"));
    root.appendChild(annotations);
    // The map runs in ascending id order, so reading the elements back in sequence keeps the
    // records in the same order although their ids may change.
    for (const AnnotationData& data : mAnnotations) {
        QDomElement element = doc.createElement(QStringLiteral("annotation"));
        annotations.appendChild(element);
        xmlWriteUInt(doc, element, "type", quint32(data.type()));
        xmlWriteTransform(doc, element, "transform", data.transform());
        xmlWriteString(doc, element, "text", data.text());
        xmlWriteFont(doc, element, "font", data.font());
        xmlWriteColor(doc, element, "color", data.textColor());
        xmlWriteColor(doc, element, "text_back_color", data.backgroundColor());
        xmlWritePointF(doc, element, "text_point", data.textPoint());
        xmlWriteDouble(doc, element, "arrow_size", data.arrowSize());
        xmlWritePointF(doc, element, "arrow_end", data.arrowEnd());
        xmlWritePointF(doc, element, "arrow_tip", data.arrowTip());
    }
}

int AnnotationManager::readXml(const QDomDocument& doc)
{
    const QDomElement annotations = doc.documentElement().firstChildElement(QStringLiteral("annotations"));
    if (annotations.isNull())
        return 0;
    // One damaged annotation costs only itself: the rest of the document's
    // work is still there to open.
    int leftOut = 0;
    QList<AnnotationData> read;
    for (QDomNode node = annotations.firstChild(); !node.isNull(); node = node.nextSibling()) {
        const QDomElement element = node.toElement();
        // Comments and text between the elements are nodes too and convert to a null element.
        if (element.isNull())
            continue;
        int type = 0;
        // An element skipped here does not count in leftOut.
        if (!xmlReadInt(element, "type", &type) || !AnnotationData::isItemKind(type))
            continue;
        AnnotationData data;
        data.setType(type);
        // Each setter runs only after a successful read, so a missing field keeps the default of
        // the new record. That also lets color and point be reused without an earlier value
        // slipping into a later field.
        QTransform transform;
        if (xmlReadTransform(element, "transform", &transform))
            data.setTransform(transform);
        QString text;
        if (xmlReadString(element, "text", &text))
            data.setText(text);
        QFont font;
        if (xmlReadFont(element, "font", &font))
            data.setFont(font);
        QColor color;
        if (xmlReadColor(element, "color", &color))
            data.setTextColor(color);
        if (xmlReadColor(element, "text_back_color", &color))
            data.setBackgroundColor(color);
        QPointF point;
        if (xmlReadPointF(element, "text_point", &point))
            data.setTextPoint(point);
        double size = 0.0;
        if (xmlReadDouble(element, "arrow_size", &size))
            data.setArrowSize(size);
        if (xmlReadPointF(element, "arrow_end", &point))
            data.setArrowEnd(point);
        if (xmlReadPointF(element, "arrow_tip", &point))
            data.setArrowTip(point);
        if (!data.isDrawable()) {
            ++leftOut;
            continue;
        }
        read.append(data);
    }
    // Ids are drawn only for accepted records. With the counter at 4 and three elements of which
    // one is not drawable, the records get ids 4 and 5 and the result is 1.
    for (AnnotationData& data : read) {
        data.setId(nextId());
        mAnnotations.insert(data.id(), data);
    }
    return leftOut;
}
