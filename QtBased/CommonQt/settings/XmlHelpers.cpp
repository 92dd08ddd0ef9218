/*
 * Stores typed values as children of a DOM element and reads them back. A writer formats its value
 * as text, appends a new element through appendElement and fills in its text or attributes; the
 * matching reader looks the element up with findElement and parses the strings again. The
 * composite kinds, a standard and an outline, call the simpler helpers with their own element as
 * the parent. No state is kept between calls. A writer and its reader depend on the same attribute
 * names and the same signed or unsigned casts, so they have to change together.
 */
#include "settings/XmlHelpers.h"

#include "system/Exception.h"

#include <QLocale>
#include <QStringList>

#include <cfloat>
#include <cmath>
#include <vector>

namespace {

// ---- number formats -------------------------------------------------------

QString signedDecimal(qint64 value)
{
    return QString::number(value);
}

QString unsignedDecimal(quint32 value)
{
    return QString::number(value);
}

// Sixteen digits after the point whatever the size of the value: 0.5 gives "0.5000000000000000",
// while 1e-20 gives only zeros and reads back as 0.
QString fixed16(double value)
{
    return QLocale::c().toString(value, 'f', 16);
}

// Sixteen significant digits rather than decimals, so very small entries survive: 1e-20 stays
// "1e-20", where fixed16 would write zeros.
QString g16(double value)
{
    return QLocale::c().toString(value, 'g', 16);
}

// Keeps six significant digits, so 1234.567 is stored as "1234.57" and comes back as that.
QString g6(float value)
{
    return QLocale::c().toString(static_cast<double>(value), 'g', 6);
}

// The readers parse these flags as integers and test for non-zero, so the text has to stay
// numeric.
QString flagText(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// ---- number parsing: what does not parse, or is not finite, reads as 0 -----

double parseDouble(const QString& text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

float parseFloat(const QString& text)
{
    const double value = parseDouble(text);
    // The range is tested before the cast because converting a double beyond the float range is
    // undefined. 1e39 is a finite double but larger than FLT_MAX, so it reads as 0.
    return std::fabs(value) <= static_cast<double>(FLT_MAX) ? static_cast<float>(value) : 0.0f;
}

int parseInt(const QString& text)
{
    // toInt answers 0 for text it cannot take whole: an empty string, "12.5", or "3000000000",
    // which is beyond 32 signed bits. An absent attribute arrives as an empty string and so also
    // reads as 0.
    return text.toInt(nullptr, 10);
}

quint32 parseUInt(const QString& text)
{
    // Takes values up to 4294967295, the upper half of which parseInt would turn into 0. Readers
    // that cast the result to int rely on this to get negative numbers back.
    return text.toUInt(nullptr, 10);
}

qint64 parseInt64(const QString& text)
{
    return text.toLongLong(nullptr, 10);
}

// ---- elements -------------------------------------------------------------

// XML 1.0 cannot carry most control characters, non-characters or unpaired
// surrogates: a document holding one would not read back at all, so they are
// left out of what is written.
QString xmlText(const QString& text)
{
    QString clean;
    // Characters are only dropped, never replaced by longer text, so the input's size is enough.
    clean.reserve(text.size());
    const int size = text.size();
    for (int i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        const ushort u = c.unicode();
        if (c.isHighSurrogate()) {
            // A high surrogate is kept only with the low one right after it. Both are copied here
            // and the index moves past the second, so the test for lone low surrogates below does
            // not see it.
            if (i + 1 < size && text.at(i + 1).isLowSurrogate()) {
                clean += c;
                clean += text.at(++i);
            }
            continue;
        }
        // A low surrogate that gets this far had no high one before it.
        if (c.isLowSurrogate())
            continue;
        // Tab, line feed and carriage return are the control characters below 0x20 that XML 1.0
        // allows; "A", 0x01, "B" becomes "AB".
        if (u < 0x20 && u != 0x09 && u != 0x0a && u != 0x0d)
            continue;
        if (u == 0xfffe || u == 0xffff)
            continue;
        clean += c;
    }
    return clean;
}

// Returns the new element already attached to its parent. QDomElement is a handle to a shared
// node, so what a writer sets on the returned copy afterwards still lands in the tree, and the
// public writers can take their parent by value. A null result tells the writer to stop.
QDomElement appendElement(QDomDocument& doc, QDomElement& parent, const char* name)
{
    if (doc.isNull() || parent.isNull() || !name)
        return QDomElement();
    QDomElement element = doc.createElement(QString::fromLatin1(name));
    parent.appendChild(element);
    return element;
}

// The text is filtered through xmlText here, so writers that use this need not do it; those that
// put free text into attributes must call it themselves. An empty text still creates the element,
// which lets a reader tell an empty value from an absent one.
void writeText(QDomDocument& doc, QDomElement& parent, const char* name, const QString& text)
{
    QDomElement element = appendElement(doc, parent, name);
    if (!element.isNull())
        element.appendChild(doc.createTextNode(xmlText(text)));
}

QDomElement findElement(const QDomElement& parent, const char* name)
{
    // A null name would become an empty string, and firstChildElement takes an empty tag name to
    // match any element, so the first child of whatever kind would be returned.
    if (parent.isNull() || !name)
        return QDomElement();
    return parent.firstChildElement(QString::fromLatin1(name));
}

} // namespace

// ---- writers --------------------------------------------------------------

void xmlWriteString(QDomDocument& doc, QDomElement parent, const char* name, const QString& value)
{
    writeText(doc, parent, name, value);
}

void xmlWriteInt64(QDomDocument& doc, QDomElement parent, const char* name, qint64 value)
{
    writeText(doc, parent, name, signedDecimal(value));
}

void xmlWriteUInt(QDomDocument& doc, QDomElement parent, const char* name, quint32 value)
{
    writeText(doc, parent, name, unsignedDecimal(value));
}

void xmlWriteDouble(QDomDocument& doc, QDomElement parent, const char* name, double value)
{
    writeText(doc, parent, name, fixed16(value));
}

void xmlWriteWString(QDomDocument& doc, QDomElement parent, const char* name, const std::wstring& value)
{
    writeText(doc, parent, name, QString::fromStdWString(value));
}

void xmlWriteBool(QDomDocument& doc, QDomElement parent, const char* name, bool value)
{
    writeText(doc, parent, name, value ? QStringLiteral("true") : QStringLiteral("false"));
}

void xmlWritePointF(QDomDocument& doc, QDomElement parent, const char* name, const QPointF& value)
{
    QDomElement element = appendElement(doc, parent, name);
    if (element.isNull())
        return;
    element.setAttribute(QStringLiteral("x"), fixed16(value.x()));
    element.setAttribute(QStringLiteral("y"), fixed16(value.y()));
}

void xmlWritePointFloat(QDomDocument& doc, QDomElement parent, const char* name, const OstrelNative::FloatPoint& value)
{
    QDomElement element = appendElement(doc, parent, name);
    if (element.isNull())
        return;
    // Widening a float is exact, and 16 decimals keep enough of it for ordinary coordinates: 0.1f
    // is written as "0.1000000014901161" and parseFloat brings back the same float.
    element.setAttribute(QStringLiteral("x"), fixed16(static_cast<double>(value.x)));
    element.setAttribute(QStringLiteral("y"), fixed16(static_cast<double>(value.y)));
}

void xmlWritePoint(QDomDocument& doc, QDomElement parent, const char* name, const QPoint& value)
{
    QDomElement element = appendElement(doc, parent, name);
    if (element.isNull())
        return;
    element.setAttribute(QStringLiteral("x"), signedDecimal(value.x()));
    element.setAttribute(QStringLiteral("y"), signedDecimal(value.y()));
}

void xmlWriteSize(QDomDocument& doc, QDomElement parent, const char* name, const QSize& value)
{
    QDomElement element = appendElement(doc, parent, name);
    if (element.isNull())
        return;
    // The cast wraps negative sizes instead of losing them: the -1 of a default QSize is written
    // as "4294967295", which xmlReadSize casts back to -1.
    element.setAttribute(QStringLiteral("width"), unsignedDecimal(static_cast<quint32>(value.width())));
    element.setAttribute(QStringLiteral("height"), unsignedDecimal(static_cast<quint32>(value.height())));
}

void xmlWriteRect(QDomDocument& doc, QDomElement parent, const char* name, const QRect& value)
{
    QDomElement element = appendElement(doc, parent, name);
    if (element.isNull())
        return;
    // "top" and "bottom" are swapped in every stored file; readers swap them back.
    element.setAttribute(QStringLiteral("left"), signedDecimal(value.left()));
    element.setAttribute(QStringLiteral("right"), signedDecimal(value.right()));
    element.setAttribute(QStringLiteral("top"), signedDecimal(value.bottom()));
    element.setAttribute(QStringLiteral("bottom"), signedDecimal(value.top()));
}

void xmlWriteColor(QDomDocument& doc, QDomElement parent, const char* name, const QColor& value)
{
    QDomElement element = appendElement(doc, parent, name);
    if (element.isNull())
        return;
    // Components are stored as 8-bit RGB whatever model the colour uses, so an HSV colour comes
    // back as an RGB one.
    element.setAttribute(QStringLiteral("r"), signedDecimal(value.red()));
    element.setAttribute(QStringLiteral("g"), signedDecimal(value.green()));
    element.setAttribute(QStringLiteral("b"), signedDecimal(value.blue()));
    element.setAttribute(QStringLiteral("a"), signedDecimal(value.alpha()));
}

void xmlWriteTransform(QDomDocument& doc, QDomElement parent, const char* name, const QTransform& value)
{
    QDomElement element = appendElement(doc, parent, name);
    if (element.isNull())
        return;
    // The entries go out row by row, in the order setMatrix takes them in xmlReadTransform.
    element.setAttribute(QStringLiteral("m11"), g16(value.m11()));
    element.setAttribute(QStringLiteral("m12"), g16(value.m12()));
    element.setAttribute(QStringLiteral("m13"), g16(value.m13()));
    element.setAttribute(QStringLiteral("m21"), g16(value.m21()));
    element.setAttribute(QStringLiteral("m22"), g16(value.m22()));
    element.setAttribute(QStringLiteral("m23"), g16(value.m23()));
    element.setAttribute(QStringLiteral("m31"), g16(value.m31()));
    element.setAttribute(QStringLiteral("m32"), g16(value.m32()));
    element.setAttribute(QStringLiteral("m33"), g16(value.m33()));
}

void xmlWriteFont(QDomDocument& doc, QDomElement parent, const char* name, const QFont& value)
{
    QDomElement element = appendElement(doc, parent, name);
    // Attributes do not pass through writeText, so the font's description is filtered here.
    if (!element.isNull())
        element.setAttribute(QStringLiteral("fontstr"), xmlText(value.toString()));
}

void xmlWriteRegressionSettings(QDomDocument& doc, QDomElement parent, const char* name, const RegressionSettings& value)
{
    QDomElement element = appendElement(doc, parent, name);
    if (element.isNull())
        return;
    element.setAttribute(QStringLiteral("reg_method"), signedDecimal(value.method));
    element.setAttribute(QStringLiteral("force_through_origin"), flagText(value.forceThroughOrigin));
    element.setAttribute(QStringLiteral("units"), signedDecimal(value.units));
}

void xmlWriteRelSpline(QDomDocument& doc, QDomElement parent, const char* name, const OstrelNative::ControlPointList& value)
{
    QDomElement element = appendElement(doc, parent, name);
    if (element.isNull())
        return;
    // An empty list leaves an element without children, which xmlReadRelSpline reports as present
    // while adding no points.
    for (const OstrelNative::RelativePoint& point : value) {
        QDomElement child = doc.createElement(QStringLiteral("rel_spline_pt"));
        child.setAttribute(QStringLiteral("tLine"), g16(point.t));
        // The attribute names differ from the fields: "tLine" carries t and "tNorm" carries s.
        // xmlReadRelSpline uses the same pairing.
        child.setAttribute(QStringLiteral("tNorm"), g16(point.s));
        element.appendChild(child);
    }
}

void xmlWriteStandard(QDomDocument& doc, QDomElement parent, const char* name, const OstrelNative::Standard& value)
{
    QDomElement element = appendElement(doc, parent, name);
    if (element.isNull())
        return;
    xmlWriteWString(doc, element, "name", value.name());
    xmlWriteInt64(doc, element, "type", value.type);
    xmlWriteInt64(doc, element, "units", value.units);
    const std::vector<OstrelNative::StandardValue> values = value.values();
    // Without values no "std_values" element is written; the reader's loop then has nothing to
    // visit.
    if (values.empty())
        return;
    QDomElement list = doc.createElement(QStringLiteral("std_values"));
    element.appendChild(list);
    for (const OstrelNative::StandardValue& entry : values) {
        QDomElement child = doc.createElement(QStringLiteral("std_value"));
        // A label is free text in an attribute, so it needs its own pass through xmlText.
        child.setAttribute(QStringLiteral("label"), xmlText(QString::fromStdWString(entry.label)));
        child.setAttribute(QStringLiteral("value"), g6(entry.value));
        child.setAttribute(QStringLiteral("notVisibleInNM"), flagText(entry.notVisibleInNM));
        list.appendChild(child);
    }
}

void xmlWriteLassoSteps(QDomDocument& doc, QDomElement parent, const char* name, const OstrelNative::Lasso& value)
{
    QDomElement element = appendElement(doc, parent, name);
    if (element.isNull())
        return;
    const OstrelNative::PixelRect& bounds = value.bounds();
    xmlWritePoint(doc, element, "start", QPoint(value.origin().x, value.origin().y));
    // QRect is built from two corner points, not from a width and height, so right() and bottom()
    // return exactly the numbers given here. xmlWriteRect then swaps top and bottom as it does for
    // other rectangles.
    xmlWriteRect(doc, element, "brect", QRect(QPoint(bounds.left, bounds.top), QPoint(bounds.right, bounds.bottom)));
    // An empty outline still has its start and bounds stored, but no "steps" child.
    if (value.isEmpty())
        return;
    std::vector<uint32_t> words;
    int64_t count = 0;
    value.packSteps(words, count);
    QStringList texts;
    texts.reserve(static_cast<int>(words.size()));
    // Each word is written as signed because the reader uses parseInt, which turns anything above
    // 2147483647 into 0. The word 0xFFFFFFFF is written as "-1" and cast back to 0xFFFFFFFF on
    // reading.
    for (const uint32_t word : words)
        texts.append(signedDecimal(static_cast<int32_t>(word)));
    QDomElement steps = doc.createElement(QStringLiteral("steps"));
    // The count has to be stored beside the words because the last word may be partly filled: 20
    // steps at 16 to a word take two words, which have room for 32.
    steps.setAttribute(QStringLiteral("stepsCount"), signedDecimal(count));
    steps.appendChild(doc.createTextNode(texts.join(QLatin1Char('|'))));
    element.appendChild(steps);
}

// ---- readers --------------------------------------------------------------

bool xmlReadString(const QDomElement& parent, const char* name, QString* value)
{
    const QDomElement element = findElement(parent, name);
    // The same test opens the other readers: false means that the element is absent or there is no
    // place for the result, and nothing has been written to the output.
    if (element.isNull() || !value)
        return false;
    *value = element.text();
    return true;
}

bool xmlReadInt64(const QDomElement& parent, const char* name, qint64* value)
{
    const QDomElement element = findElement(parent, name);
    if (element.isNull() || !value)
        return false;
    *value = parseInt64(element.text());
    return true;
}

bool xmlReadInt(const QDomElement& parent, const char* name, int* value)
{
    const QDomElement element = findElement(parent, name);
    // parseUInt followed by the cast reverses xmlWriteUInt for an int that was passed as unsigned.
    // A plain negative text is not its format; values written by xmlWriteInt64 are read with
    // xmlReadInt64.
    if (element.isNull() || !value)
        return false;
    *value = static_cast<int>(parseUInt(element.text()));
    return true;
}

bool xmlReadDouble(const QDomElement& parent, const char* name, double* value)
{
    const QDomElement element = findElement(parent, name);
    if (element.isNull() || !value)
        return false;
    *value = parseDouble(element.text());
    return true;
}

bool xmlReadWString(const QDomElement& parent, const char* name, std::wstring* value)
{
    const QDomElement element = findElement(parent, name);
    if (element.isNull() || !value)
        return false;
    *value = element.text().toStdWString();
    return true;
}

bool xmlReadBool(const QDomElement& parent, const char* name, bool* value)
{
    const QDomElement element = findElement(parent, name);
    // Only the beginning of the text counts, so "TRUE" is true, while "1" and a text with a
    // leading space are false. The "1" and "0" of attribute flags are therefore not understood
    // here.
    if (element.isNull() || !value)
        return false;
    *value = element.text().startsWith(QLatin1String("true"), Qt::CaseInsensitive);
    return true;
}

bool xmlReadPointF(const QDomElement& parent, const char* name, QPointF* value)
{
    const QDomElement element = findElement(parent, name);
    if (element.isNull() || !value)
        return false;
    // Going through parseFloat leaves about seven significant digits: a stored 0.1 comes back as
    // roughly 0.1000000015. A coordinate beyond the float range becomes 0.
    value->setX(static_cast<double>(parseFloat(element.attribute(QStringLiteral("x")))));
    value->setY(static_cast<double>(parseFloat(element.attribute(QStringLiteral("y")))));
    return true;
}

bool xmlReadPointFloat(const QDomElement& parent, const char* name, OstrelNative::FloatPoint* value)
{
    const QDomElement element = findElement(parent, name);
    if (element.isNull() || !value)
        return false;
    value->x = parseFloat(element.attribute(QStringLiteral("x")));
    value->y = parseFloat(element.attribute(QStringLiteral("y")));
    return true;
}

bool xmlReadPoint(const QDomElement& parent, const char* name, QPoint* value)
{
    const QDomElement element = findElement(parent, name);
    if (element.isNull() || !value)
        return false;
    // A missing attribute sets its coordinate to 0 and does not keep the caller's default;
    // defaults survive only when the whole element is absent.
    value->setX(parseInt(element.attribute(QStringLiteral("x"))));
    value->setY(parseInt(element.attribute(QStringLiteral("y"))));
    return true;
}

bool xmlReadSize(const QDomElement& parent, const char* name, QSize* value)
{
    const QDomElement element = findElement(parent, name);
    if (element.isNull() || !value)
        return false;
    // Read as unsigned so that "4294967295" becomes -1 again; parseInt would give 0 for it.
    value->setWidth(static_cast<int>(parseUInt(element.attribute(QStringLiteral("width")))));
    value->setHeight(static_cast<int>(parseUInt(element.attribute(QStringLiteral("height")))));
    return true;
}

bool xmlReadRect(const QDomElement& parent, const char* name, QRect* value)
{
    const QDomElement element = findElement(parent, name);
    if (element.isNull() || !value)
        return false;
    const int left = parseInt(element.attribute(QStringLiteral("left")));
    const int right = parseInt(element.attribute(QStringLiteral("right")));
    // Undoes the swap made by xmlWriteRect: a rectangle from top 10 to bottom 50 is stored as
    // top="50" and bottom="10", and comes back with top 10 and bottom 50.
    const int bottom = parseInt(element.attribute(QStringLiteral("top")));
    const int top = parseInt(element.attribute(QStringLiteral("bottom")));
    // setCoords takes left, top, right, bottom and stores them without reordering, so an inverted
    // rectangle stays inverted.
    value->setCoords(left, top, right, bottom);
    return true;
}

bool xmlReadColor(const QDomElement& parent, const char* name, QColor* value)
{
    const QDomElement element = findElement(parent, name);
    if (element.isNull() || !value)
        return false;
    // The colour setters bring a component outside 0...255 to the nearest end;
    // doing it here first spares them a warning per bad value.
    const auto component = [&element](const char* attribute) {
        // "300" becomes 255 and "-5" becomes 0. An absent attribute also gives 0, which for "a"
        // means fully transparent.
        return qBound(0, parseInt(element.attribute(QLatin1String(attribute))), 255);
    };
    value->setRed(component("r"));
    value->setGreen(component("g"));
    value->setBlue(component("b"));
    value->setAlpha(component("a"));
    return true;
}

bool xmlReadTransform(const QDomElement& parent, const char* name, QTransform* value)
{
    const QDomElement element = findElement(parent, name);
    if (element.isNull() || !value)
        return false;
    // An absent entry reads as 0 and not as its identity value, so a missing m33 gives 0 rather
    // than 1.
    const auto entry = [&element](const char* attribute) {
        return parseDouble(element.attribute(QLatin1String(attribute)));
    };
    value->setMatrix(entry("m11"), entry("m12"), entry("m13"),
                     entry("m21"), entry("m22"), entry("m23"),
                     entry("m31"), entry("m32"), entry("m33"));
    return true;
}

bool xmlReadFont(const QDomElement& parent, const char* name, QFont* value)
{
    const QDomElement element = findElement(parent, name);
    if (element.isNull() || !value)
        return false;
    value->fromString(element.attribute(QStringLiteral("fontstr")));
    return true;
}

bool xmlReadRegressionSettings(const QDomElement& parent, const char* name, RegressionSettings* value)
{
    const QDomElement element = findElement(parent, name);
    if (element.isNull() || !value)
        return false;
    value->method = parseInt(element.attribute(QStringLiteral("reg_method")));
    // Any non-zero number counts as set; the word "true" does not parse as a number and reads as
    // not set.
    value->forceThroughOrigin = parseInt(element.attribute(QStringLiteral("force_through_origin"))) != 0;
    value->units = parseInt(element.attribute(QStringLiteral("units")));
    return true;
}

bool xmlReadRelSpline(const QDomElement& parent, const char* name, OstrelNative::ControlPointList* value)
{
    const QDomElement element = findElement(parent, name);
    if (element.isNull() || !value)
        return false;
    std::vector<OstrelNative::RelativePoint> points;
    // Child elements are taken whatever their tag name, so each one becomes a point, and an
    // attribute it lacks reads as 0.
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        // Tested before a point is added, so exactly 1000 points are accepted and the 1001st child
        // throws.
        if (points.size() == static_cast<std::size_t>(kMaxRelSplinePoints))
            throw OstrelNative::Exception(
                QStringLiteral("A stored lane holds more than %1 centre-line points.").arg(kMaxRelSplinePoints));
        OstrelNative::RelativePoint point;
        point.t = parseDouble(child.attribute(QStringLiteral("tLine")));
        point.s = parseDouble(child.attribute(QStringLiteral("tNorm")));
        points.push_back(point);
    }
    // The points are collected first and inserted together, so the exception above leaves the
    // caller's list untouched.
    value->insert(points);
    return true;
}

bool xmlReadStandard(const QDomElement& parent, const char* name, OstrelNative::Standard* value)
{
    const QDomElement element = findElement(parent, name);
    if (element.isNull() || !value)
        return false;
    std::wstring text;
    // Name, type and units are each optional; one that is absent keeps what the standard already
    // had.
    if (xmlReadWString(element, "name", &text))
        value->setName(text);
    qint64 number = 0;
    // The value is read as 64 bits and cut to its low 32, so "-1" gives -1 and "4294967295" gives
    // -1 too.
    if (xmlReadInt64(element, "type", &number))
        value->type = static_cast<int32_t>(static_cast<uint32_t>(number));
    if (xmlReadInt64(element, "units", &number))
        value->units = static_cast<int32_t>(static_cast<uint32_t>(number));
    const QDomElement list = element.firstChildElement(QStringLiteral("std_values"));
    // A null list has no first child, so a standard stored without values skips the loop. Since
    // addValue adds to what is there, a caller that wants only the stored values has to pass a
    // standard without any.
    for (QDomElement child = list.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        OstrelNative::StandardValue entry;
        entry.label = child.attribute(QStringLiteral("label")).toStdWString();
        entry.value = parseFloat(child.attribute(QStringLiteral("value")));
        // The attribute may be absent, in which case the default "0" makes the flag false.
        entry.notVisibleInNM = parseInt(child.attribute(QStringLiteral("notVisibleInNM"), QStringLiteral("0"))) != 0;
        value->addValue(entry);
    }
    return true;
}

bool xmlReadLassoSteps(const QDomElement& parent, const char* name, OstrelNative::Lasso* value)
{
    const QDomElement element = findElement(parent, name);
    if (element.isNull() || !value)
        return false;
    // Work on a copy so that a refused outline changes nothing.
    OstrelNative::Lasso lasso = *value;
    QPoint start;
    // Without a "start" child the copy is not moved and keeps its origin.
    if (xmlReadPoint(element, "start", &start))
        lasso.moveTo(OstrelNative::IntPoint{start.x(), start.y()});
    // Set to zero corners because xmlReadRect leaves its output alone when "brect" is absent, and
    // a default QRect would have -1 as its right and bottom.
    QRect rect(QPoint(0, 0), QPoint(0, 0));
    xmlReadRect(element, "brect", &rect);
    const QDomElement steps = element.firstChildElement(QStringLiteral("steps"));
    // Without "steps" the bounds just read go unused, and only the move to the start takes effect.
    if (!steps.isNull()) {
        const int64_t count = parseInt64(steps.attribute(QStringLiteral("stepsCount")));
        // Splitting an empty text gives one empty string and so one word of 0; the count from the
        // attribute, not the number of words, says how many steps there are.
        const QStringList texts = steps.text().split(QLatin1Char('|'));
        std::vector<uint32_t> words;
        words.reserve(static_cast<std::size_t>(texts.size()));
        // Reverses the writer's signed form: "-1" is parsed as -1 and cast to 0xFFFFFFFF.
        for (const QString& text : texts)
            words.push_back(static_cast<uint32_t>(parseInt(text)));
        // The values are given by position as left, bottom, right, top, so this line depends on
        // the order in which PixelRect takes them.
        const OstrelNative::PixelRect bounds{rect.left(), rect.bottom(), rect.right(), rect.top()};
        lasso.unpackSteps(words, count, bounds);
    }
    *value = lasso;
    return true;
}
