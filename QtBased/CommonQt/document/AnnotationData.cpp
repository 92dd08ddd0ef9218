/*
 * Holds one annotation as a copyable record and carries lists of them through the clipboard.
 * Writing puts a count first and then the records, each as a byte array with its own length;
 * reading takes the same path back and refuses the whole list if one record fails. The field order
 * in toByteArray and fromByteArray must stay the same, and both sides set the same stream version.
 */
#include "document/AnnotationData.h"

#include <QDataStream>
#include <QIODevice>

#include <cmath>

namespace {

// Clipboard data written by this program holds one stream format whatever
// the Qt version that reads it.
constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_4_6;

bool isFinitePoint(const QPointF& point)
{
    return std::isfinite(point.x()) && std::isfinite(point.y())
        && std::abs(point.x()) <= AnnotationData::kMaxCoordinate
        && std::abs(point.y()) <= AnnotationData::kMaxCoordinate;
}

bool isDrawableFont(const QFont& font)
{
    // A QFont has either a point size or a pixel size and reports -1 for the other, so the pixel
    // size counts only when no positive point size is set.
    const qreal points = font.pointSizeF();
    const int pixels = font.pixelSize();
    if (points > 0)
        return points <= AnnotationData::kMaxPointSize;
    return pixels > 0 && pixels <= AnnotationData::kMaxPixelSize;
}

// A colour in the stream: a colour model byte (QColor::Spec), then alpha,
// three components and a pad, 16 bits each. The model is checked before
// QColor sees it: a number that is no model would be loaded as one, which is
// undefined.
bool readColor(QDataStream& in, QColor* color)
{
    char bytes[11];
    if (in.readRawData(bytes, int(sizeof bytes)) != int(sizeof bytes))
        return false;
    const int model = static_cast<qint8>(bytes[0]);
    if (model != QColor::Rgb && model != QColor::Hsv && model != QColor::Cmyk && model != QColor::Hsl)
        return false;
    // The bytes are wrapped without a copy, which works because the array outlives this stream. A
    // new stream starts with the default version of the library, so the version is set again.
    QDataStream checked(QByteArray::fromRawData(bytes, int(sizeof bytes)));
    checked.setVersion(kStreamVersion);
    checked >> *color;
    return checked.status() == QDataStream::Ok && color->isValid();
}

} // namespace

bool AnnotationData::isDrawableTransform(const QTransform& t)
{
    const double entries[] = {t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.m31(), t.m32(), t.m33()};
    for (double entry : entries) {
        if (!std::isfinite(entry))
            return false;
    }
    if (t.m13() != 0.0 || t.m23() != 0.0 || t.m33() != 1.0)
        return false;
    for (double entry : {t.m11(), t.m12(), t.m21(), t.m22()}) {
        if (std::abs(entry) > kMaxTransformEntry)
            return false;
    }
    // The determinant is the factor by which areas grow. Rows (1, 2) and (2, 4) give 4 - 4 = 0:
    // everything falls on one line and the transform has no inverse. A mirrored transform has a
    // negative determinant, hence the absolute value.
    const double determinant = t.m11() * t.m22() - t.m12() * t.m21();
    return std::abs(determinant) >= kMinTransformDeterminant && std::abs(t.m31()) <= kMaxCoordinate
        && std::abs(t.m32()) <= kMaxCoordinate;
}

bool AnnotationData::isDrawable() const
{
    return isItemKind(mType) && isDrawableTransform(mTransform) && mTextColor.isValid()
        && mBackgroundColor.isValid() && mText.size() <= kMaxTextLength && isDrawableFont(mFont)
        && isFinitePoint(mTextPoint) && std::isfinite(mArrowSize) && std::abs(mArrowSize) <= kMaxArrowSize
        && isFinitePoint(mArrowEnd) && isFinitePoint(mArrowTip);
}

AnnotationData::AnnotationData(int id, QObject* parent)
    : QObject(parent)
    , mId(id)
    , mTextColor(Qt::red)
    , mText(QStringLiteral(" "))
    , mFont(QStringLiteral("Arial"), 18)
    , mBackgroundColor(0, 0, 0, 0)
{
}

// QObject itself cannot be copied, so the copy starts as a new object without a parent and takes
// over the data fields only.
AnnotationData::AnnotationData(const AnnotationData& other)
    : QObject(nullptr)
{
    *this = other;
}

AnnotationData& AnnotationData::operator=(const AnnotationData& other)
{
    if (this == &other)
        return *this;
    // A new field has to be added here as well, or copies in lists and undo commands lose it.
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
    // Clipboard data come from anywhere: every field is checked as soon as it
    // is read, and a record that fails any check is refused whole.
    QDataStream in(bytes);
    in.setVersion(kStreamVersion);
    const auto ok = [&in] { return in.status() == QDataStream::Ok; };
    // The fields go into a scratch record and reach this object after the last check, so a refused
    // record leaves it unchanged.
    AnnotationData read;
    qint32 type = 0;
    qint32 id = 0;
    bool committed = true;
    in >> type >> id >> committed;
    if (!ok() || !isItemKind(type))
        return false;
    read.mType = type;
    read.mId = id;
    read.mCommitted = committed;
    in >> read.mTransform;
    if (!ok() || !isDrawableTransform(read.mTransform) || !readColor(in, &read.mTextColor))
        return false;
    in >> read.mText;
    if (!ok() || read.mText.size() > kMaxTextLength)
        return false;
    in >> read.mFont;
    if (!ok() || !isDrawableFont(read.mFont) || !readColor(in, &read.mBackgroundColor))
        return false;
    in >> read.mTextPoint >> read.mArrowSize >> read.mArrowEnd >> read.mArrowTip;
    // Bytes left over mean another format and are refused. isDrawable adds the checks not made on
    // the way, those of the text point, the arrow size and the arrow's ends.
    if (!ok() || !in.atEnd() || !read.isDrawable())
        return false;
    *this = read;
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
    // Cleared before anything is read, so the list is empty after a failure and not left with old
    // entries.
    annotations->clear();
    QDataStream in(data);
    in.setVersion(kStreamVersion);
    // Three records need at least 4 + 3 * 4 = 16 bytes: with 15, 12 > 11 and the data are refused.
    // The 64-bit product cannot overflow for a huge count. A count of 0 with nothing after it is
    // valid and gives an empty list.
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
