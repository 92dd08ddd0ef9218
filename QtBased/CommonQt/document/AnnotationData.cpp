#include "document/AnnotationData.h"

#include <QDataStream>
#include <QIODevice>

namespace {

// Clipboard data written by this program holds one stream format whatever
// the Qt version that reads it.
constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_4_6;

} // namespace

AnnotationData::AnnotationData(int id, QObject* parent)
    : QObject(parent)
    , mId(id)
    , mTextColor(Qt::red)
    , mText(QStringLiteral(" "))
    , mFont(QStringLiteral("Arial"), 18)
    , mBackgroundColor(0, 0, 0, 0)
{
}

AnnotationData::AnnotationData(const AnnotationData& other)
    : QObject(nullptr)
{
    *this = other;
}

AnnotationData& AnnotationData::operator=(const AnnotationData& other)
{
    if (this == &other)
        return *this;
    mType = other.mType;
    mId = other.mId;
    mCommitted = other.mCommitted;
    mTransform = other.mTransform;
    mTextColor = other.mTextColor;
    mText = other.mText;
    mFont = other.mFont;
    mBackgroundColor = other.mBackgroundColor;
    mTextPoint = other.mTextPoint;
    mArrowSize = other.mArrowSize;
    mArrowEnd = other.mArrowEnd;
    mArrowTip = other.mArrowTip;
    return *this;
}

AnnotationData::~AnnotationData() = default;

QByteArray AnnotationData::toByteArray() const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(kStreamVersion);
    out << qint32(mType) << qint32(mId) << mCommitted << mTransform << mTextColor << mText << mFont
        << mBackgroundColor << mTextPoint << mArrowSize << mArrowEnd << mArrowTip;
    return bytes;
}

bool AnnotationData::fromByteArray(const QByteArray& bytes)
{
    QDataStream in(bytes);
    in.setVersion(kStreamVersion);
    qint32 type = 0;
    qint32 id = 0;
    bool committed = true;
    QTransform transform;
    QColor textColor;
    QString text;
    QFont font;
    QColor backgroundColor;
    QPointF textPoint;
    double arrowSize = 0.0;
    QPointF arrowEnd;
    QPointF arrowTip;
    in >> type >> id >> committed >> transform >> textColor >> text >> font >> backgroundColor >> textPoint
        >> arrowSize >> arrowEnd >> arrowTip;
    if (in.status() != QDataStream::Ok || !in.atEnd() || !isItemKind(type))
        return false;
    mType = type;
    mId = id;
    mCommitted = committed;
    mTransform = transform;
    mTextColor = textColor;
    mText = text;
    mFont = font;
    mBackgroundColor = backgroundColor;
    mTextPoint = textPoint;
    mArrowSize = arrowSize;
    mArrowEnd = arrowEnd;
    mArrowTip = arrowTip;
    return true;
}

QByteArray annotationClipboardData(const QList<AnnotationData>& annotations)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(kStreamVersion);
    out << qint32(annotations.count());
    for (const AnnotationData& annotation : annotations)
        out << annotation.toByteArray();
    return data;
}

bool readAnnotationClipboardData(const QByteArray& data, QList<AnnotationData>* annotations)
{
    if (!annotations)
        return false;
    annotations->clear();
    QDataStream in(data);
    in.setVersion(kStreamVersion);
    qint32 count = -1;
    in >> count;
    // Every record takes at least its 4-byte length, so a count the data
    // cannot hold is refused before anything is reserved for it.
    if (in.status() != QDataStream::Ok || count < 0 || qint64(count) * 4 > qint64(data.size()) - 4)
        return false;
    QList<AnnotationData> read;
    read.reserve(count);
    for (qint32 i = 0; i < count; ++i) {
        QByteArray bytes;
        in >> bytes;
        AnnotationData annotation;
        if (in.status() != QDataStream::Ok || !annotation.fromByteArray(bytes))
            return false;
        read.append(annotation);
    }
    if (!in.atEnd())
        return false;
    *annotations = read;
    return true;
}
