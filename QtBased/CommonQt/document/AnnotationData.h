// One free annotation drawn over a scan image: a text label or an arrow. The
// record travels by value through signals, undo commands and the clipboard;
// it holds the fields of both kinds and uses those of its own. Its kind is the
// graphics item type number of the item that shows it.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QTransform>

class AnnotationData : public QObject
{
    Q_OBJECT

public:
    // Item type numbers: QGraphicsItem::UserType + 888 and + 889. The program's
    // item types run from the arrow annotation to the freehand volume.
    static constexpr int kArrowKind = 66424;
    static constexpr int kTextKind = 66425;
    static constexpr int kFirstItemKind = 66424;
    static constexpr int kLastItemKind = 66434;
    static bool isItemKind(qint64 kind) { return kind >= kFirstItemKind && kind <= kLastItemKind; }

    // What the annotation tools can make, and so what a record read from a
    // file or the clipboard may hold. Text is drawn through Qt's glyph cache,
    // which sizes its buffers from the font size times the transform: a record
    // beyond these bounds would make it allocate gigabytes or crash.
    // The size box takes point sizes from 2 to 1000.
    static constexpr double kMaxPointSize = 1000.0;
    // 1000 points on a 288 dpi screen; the tools set point sizes only.
    static constexpr int kMaxPixelSize = 4000;
    // Text is turned by quarter turns only, which keeps its size: no entry of
    // the transform's linear part exceeds 1 and its determinant is ±1. The
    // sizes span a factor of 500, so a transform that shrinks text further
    // squashes it below anything the tools make (and towards singular).
    static constexpr double kMaxTransformEntry = 1.0;
    static constexpr double kMinTransformDeterminant = 1.0 / 500.0;
    // Far beyond any label typed over a gel image.
    static constexpr int kMaxTextLength = 65536;
    // Scene coordinates are image pixels; no image comes near this.
    static constexpr double kMaxCoordinate = 1.0e6;
    static constexpr double kMaxArrowSize = 1000.0;

    // True when the transform is finite, affine and invertible, and stretches
    // or shears no more than the tools' quarter turns do.
    static bool isDrawableTransform(const QTransform& transform);
    // True when every field lies within the bounds above and both colours are
    // valid: only such records are taken from files and the clipboard.
    bool isDrawable() const;

    explicit AnnotationData(int id = 0, QObject* parent = nullptr);
    AnnotationData(const AnnotationData& other);
    AnnotationData& operator=(const AnnotationData& other);
    ~AnnotationData() override;

    // Records are the same annotation when their ids are equal.
    bool operator==(const AnnotationData& other) const { return mId == other.mId; }
    bool operator!=(const AnnotationData& other) const { return !(*this == other); }

    int type() const { return mType; }
    void setType(int type) { mType = type; }
    bool isArrow() const { return mType == kArrowKind; }
    bool isText() const { return mType == kTextKind; }
    int id() const { return mId; }
    void setId(int id) { mId = id; }
    bool committed() const { return mCommitted; }
    void setCommitted(bool committed) { mCommitted = committed; }
    QTransform transform() const { return mTransform; }
    void setTransform(const QTransform& transform) { mTransform = transform; }
    QColor textColor() const { return mTextColor; }
    void setTextColor(const QColor& color) { mTextColor = color; }
    QString text() const { return mText; }
    void setText(const QString& text) { mText = text; }
    QFont font() const { return mFont; }
    void setFont(const QFont& font) { mFont = font; }
    QColor backgroundColor() const { return mBackgroundColor; }
    void setBackgroundColor(const QColor& color) { mBackgroundColor = color; }
    QPointF textPoint() const { return mTextPoint; }
    void setTextPoint(const QPointF& point) { mTextPoint = point; }
    double arrowSize() const { return mArrowSize; }
    void setArrowSize(double size) { mArrowSize = size; }
    QPointF arrowEnd() const { return mArrowEnd; }
    void setArrowEnd(const QPointF& point) { mArrowEnd = point; }
    QPointF arrowTip() const { return mArrowTip; }
    void setArrowTip(const QPointF& point) { mArrowTip = point; }

    // The byte form of one record in the stream format of Qt 4.6.
    QByteArray toByteArray() const;
    // Reads the byte form into this record. A short or damaged stream, a
    // kind that is no item type of the program, or a record that is not
    // drawable (see isDrawable) leaves the record unchanged and answers false.
    bool fromByteArray(const QByteArray& bytes);

private:
    int mType = kTextKind;
    int mId = 0;
    bool mCommitted = true;
    QTransform mTransform;
    QColor mTextColor;
    QString mText;
    QFont mFont;
    QColor mBackgroundColor;
    QPointF mTextPoint;
    double mArrowSize = 10.0;
    QPointF mArrowEnd;
    QPointF mArrowTip;
};

Q_DECLARE_METATYPE(AnnotationData)

// The annotation clipboard data: a 32-bit count followed by the byte form of
// each record, one byte array per record.
QByteArray annotationClipboardData(const QList<AnnotationData>& annotations);
// The records of clipboard data. All or nothing: a count that the data cannot
// hold, a damaged stream, trailing bytes or any record that does not read
// leaves the list empty and answers false.
bool readAnnotationClipboardData(const QByteArray& data, QList<AnnotationData>* annotations);
