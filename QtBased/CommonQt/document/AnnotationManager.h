// A document's store of annotations: a map from id to record and a counter of
// ids that only grows. A plain store: the annotation controller is its only
// writer once the document was read, and it refreshes the scene items itself,
// so the store has no signals.
#pragma once

#include "document/AnnotationData.h"

#include <QDomDocument>
#include <QList>
#include <QMap>
#include <QObject>

class ScanDataItem;

class AnnotationManager : public QObject
{
    Q_OBJECT

public:
    explicit AnnotationManager(ScanDataItem* document, QObject* parent = nullptr);
    ~AnnotationManager() override;

    int count() const { return mAnnotations.count(); }
    // The counter, then increments it.
    int nextId() { return mNextId++; }
    // A copy of the record with the id, else a default record.
    AnnotationData annotation(int id) const;
    QList<int> ids() const { return mAnnotations.keys(); }

    // Inserts or replaces the record under its id; an id the counter has not
    // reached yet is refused, and the counter's own next id is adopted.
    void mUpdateAnnotation(const AnnotationData& data);
    void mDeleteAnnotation(const AnnotationData& data);

    // The element "annotations" under the document element.
    void writeXml(QDomDocument& doc) const;
    // Appends the annotations of the element "annotations" with new ids.
    // Elements whose kind is missing or no item type are skipped. An annotation
    // that holds what the annotation tools cannot make (AnnotationData::isDrawable)
    // is left out, the others are read; returns how many were left out.
    int readXml(const QDomDocument& doc);

private:
    ScanDataItem* mDocument;
    QMap<int, AnnotationData> mAnnotations;
    int mNextId = 0;
};
