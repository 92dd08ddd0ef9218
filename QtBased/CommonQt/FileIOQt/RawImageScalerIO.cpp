/*
 * Converts value scalers to XML elements and back. makeScalerIO picks the IO class by the scaler's
 * dynamic type; that object then works directly on the caller's scaler through a plain pointer.
 * Numbers are written in the C locale, and long lists go through writeList and readList, which
 * drop and restore a constant tail. Reading is lenient: a missing or malformed attribute becomes
 * 0, and only a table that is too long throws. Lists are appended to, so read() expects a scaler
 * whose lists are still empty.
 */
#include "RawImageScalerIO.h"

#include "settings/XmlHelpers.h"
#include "system/Exception.h"
#include "system/FileNumbers.h"

#include <QLocale>
#include <QStringList>

#include <cfloat>
#include <cmath>
#include <cstdlib>

using namespace OstrelNative;

namespace {

QString g16(double value)
{
    // The C locale keeps the decimal point a point whatever language the user runs; a decimal
    // comma would not parse on reading.
    return QLocale::c().toString(value, 'g', 16);
}

QString g6(float value)
{
    // Six significant digits: 1234567 is written as 1.23457e+06.
    return QLocale::c().toString(static_cast<double>(value), 'g', 6);
}

int attributeInt(const QDomElement& element, const char* name)
{
    bool ok = false;
    // A missing attribute yields an empty text, which fails to parse and so gives 0, the same as a
    // malformed one.
    const int value = element.attribute(QLatin1String(name)).toInt(&ok, 10);
    return ok ? value : 0;
}

double attributeDouble(const QDomElement& element, const char* name)
{
    bool ok = false;
    const double value = element.attribute(QLatin1String(name)).toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

float toFloat(double value)
{
    // Converting a double beyond the float range is undefined, so the range is tested first: 1e39
    // gives 0, not infinity.
    return std::isfinite(value) && std::fabs(value) <= static_cast<double>(FLT_MAX) ? static_cast<float>(value)
                                                                                    : 0.0f;
}

// How many entries are written: the list without its trailing run of entries
// equal to the last one, plus the first entry of that run.
template <typename T>
std::size_t storedCount(const std::vector<T>& list)
{
    std::size_t count = list.size();
    // For 3 5 7 7 7 the count drops from 5 to 3, leaving 3 5 7. Stopping at 1 keeps the sole entry
    // of a constant list, and an empty list never reaches back().
    while (count > 1 && list[count - 2] == list.back())
        --count;
    return count;
}

template <typename T, typename Format>
void writeList(QDomDocument& document, QDomElement parent, const std::vector<T>& list, Format format)
{
    QDomElement table = document.createElement(QStringLiteral("table"));
    const std::size_t count = storedCount(list);
    table.setAttribute(QStringLiteral("table_size"), QString::number(list.size()));
    // Informational for this code: readList counts the values itself and uses only table_size.
    table.setAttribute(QStringLiteral("value_count"), QString::number(count));
    QStringList values;
    values.reserve(static_cast<int>(count));
    for (std::size_t i = 0; i < count; ++i)
        values << format(list[i]);
    if (count > 0)
        table.appendChild(document.createTextNode(values.join(QLatin1Char(' '))));
    parent.appendChild(table);
}

[[noreturn]] void throwTooLong()
{
    throw Exception(QStringLiteral("The value scaler table holds more than %1 entries.").arg(kScalerTableSize));
}

template <typename T, typename Convert>
void readList(const QDomElement& element, std::vector<T>& list, Convert convert)
{
    const QDomElement table = element.firstChildElement(QStringLiteral("table"));
    bool ok = false;
    const qulonglong size = table.attribute(QStringLiteral("table_size")).toULongLong(&ok, 10);
    // Without a readable size nothing is padded, but the values present are still read.
    const std::size_t wanted = ok ? static_cast<std::size_t>(size) : 0;
    // A scaler uses one entry per 16-bit value; a longer table is not a real one.
    if (wanted > static_cast<std::size_t>(kScalerTableSize))
        throwTooLong();
    list.reserve(list.size() + wanted);
    bool readAny = false;
    const QByteArray text = table.text().toLatin1();
    const QList<QByteArray> tokens = text.split(' ');
    for (const QByteArray& token : tokens) {
        if (token.isEmpty())
            continue;
        // The text may hold more values than table_size announced, so the limit is checked again
        // for each one.
        if (list.size() >= static_cast<std::size_t>(kScalerTableSize))
            throwTooLong();
        list.push_back(convert(token.constData()));
        readAny = true;
    }
    // With no value read there is nothing to repeat, and back() on an empty list would be
    // undefined. A table_size without values therefore adds no entries.
    if (!readAny)
        return;
    // Restores the dropped tail: table_size 5 with the values 3 5 7 gives 3 5 7 7 7.
    const T last = list.back();
    while (list.size() < wanted)
        list.push_back(last);
}

uint16_t toValue16(const char* token)
{
    // Text that does not start with a number gives 0. Larger values wrap to 16 bits instead of
    // failing: 70000 becomes 4464 and -1 becomes 65535.
    return static_cast<uint16_t>(static_cast<unsigned long>(std::strtol(token, nullptr, 10)));
}

float toValueFloat(const char* token)
{
    return toFloat(fileNumberToDouble(token));
}

} // namespace

RawImageScalerIO::~RawImageScalerIO() = default;

// ---- older scanners ----------------------------------------------------------

void RawImageDovraScalerIO::write(QDomDocument& document, QDomElement parent) const
{
    QDomElement element = document.createElement(QStringLiteral("dovra"));
    // The attribute names differ from the field names and are the stored format. They must match
    // those in read(), where a name that is not found gives 0 without any error.
    element.setAttribute(QStringLiteral("mode"), QString::number(mScaler->kind));
    element.setAttribute(QStringLiteral("linear_coeff"), g16(mScaler->factor));
    element.setAttribute(QStringLiteral("expo_coeff"), g16(mScaler->exponent));
    parent.appendChild(element);
}

void RawImageDovraScalerIO::read(const QDomElement& element)
{
    mScaler->kind = attributeInt(element, "mode");
    mScaler->factor = attributeDouble(element, "linear_coeff");
    mScaler->exponent = attributeDouble(element, "expo_coeff");
}

// ---- laser scanners ----------------------------------------------------------

void RawImageMolDynScalerIO::write(QDomDocument& document, QDomElement parent) const
{
    QDomElement element = document.createElement(QStringLiteral("moldyn"));
    element.setAttribute(QStringLiteral("mode"), QString::number(mScaler->kind));
    element.setAttribute(QStringLiteral("real_scale"), g16(mScaler->factor));
    parent.appendChild(element);
}

void RawImageMolDynScalerIO::read(const QDomElement& element)
{
    mScaler->kind = attributeInt(element, "mode");
    mScaler->factor = attributeDouble(element, "real_scale");
}

// ---- gray response curve -------------------------------------------------------

void RawImageGrayResponseScalerIO::write(QDomDocument& document, QDomElement parent) const
{
    QDomElement element = document.createElement(QStringLiteral("gray_response"));
    // A QDomElement is a handle to a shared node, so children added after this append still end up
    // in the document.
    parent.appendChild(element);
    writeList(document, element, mScaler->curve, [](uint16_t v) { return QString::number(v); });
    xmlWriteDouble(document, element, "factor", static_cast<double>(mScaler->unitFactor));
}

void RawImageGrayResponseScalerIO::read(const QDomElement& element)
{
    readList(element, mScaler->curve, toValue16);
    bool ok = false;
    // Unlike the attributes of the scalers above, the factor is the text of a child element,
    // matching xmlWriteDouble in write().
    const double factor = element.firstChildElement(QStringLiteral("factor")).text().toDouble(&ok);
    mScaler->unitFactor = ok ? toFloat(factor) : 0.0f;
}

// ---- calibration table -----------------------------------------------------------

void RawImageCalibrationTableScalerIO::write(QDomDocument& document, QDomElement parent) const
{
    QDomElement element = document.createElement(QStringLiteral("calib_table"));
    parent.appendChild(element);
    writeList(document, element, mScaler->table, g6);
    QDomElement points = document.createElement(QStringLiteral("points"));
    points.setAttribute(QStringLiteral("count"), QString::number(mScaler->points.size()));
    // Points keep their order and are written in full; the tail shortening applies to the table
    // alone.
    for (const auto& point : mScaler->points) {
        QDomElement p = document.createElement(QStringLiteral("point"));
        p.setAttribute(QStringLiteral("index"), QString::number(point.first));
        p.setAttribute(QStringLiteral("value"), g6(point.second));
        points.appendChild(p);
    }
    element.appendChild(points);
}

void RawImageCalibrationTableScalerIO::read(const QDomElement& element)
{
    readList(element, mScaler->table, toValueFloat);
    const QDomElement points = element.firstChildElement(QStringLiteral("points"));
    // An element without points is accepted: the table just read stays and no points are added.
    if (points.isNull())
        return;
    // The stored count only sizes the reservation; it is not trusted beyond
    // what a scaler can hold.
    bool ok = false;
    const uint count = points.attribute(QStringLiteral("count")).toUInt(&ok, 10);
    mScaler->points.reserve(mScaler->points.size() + std::min<std::size_t>(ok ? count : 0, kScalerTableSize));
    // The elements actually found decide how many points are read, whatever the stored count says.
    const QDomNodeList all = points.elementsByTagName(QStringLiteral("point"));
    for (int i = 0; i < all.count(); ++i) {
        const QDomElement p = all.at(i).toElement();
        bool indexOk = false;
        const uint index = p.attribute(QStringLiteral("index")).toUInt(&indexOk, 10);
        // A missing, negative or too large index becomes 0 and the point is kept with its value:
        // index 70000 is stored as 0.
        const int32_t stored = indexOk && index <= 65535 ? static_cast<int32_t>(index) : 0;
        mScaler->points.emplace_back(stored, toFloat(attributeDouble(p, "value")));
    }
}

// The caller owns the returned object and must delete it. A null scaler fails each dynamic_cast
// and so yields null. The casts also match derived classes, so a new kind derived from one of
// these must be tested before its base.
RawImageScalerIO* makeScalerIO(RawImageScaler* scaler)
{
    if (auto* dovra = dynamic_cast<RawImageDovraScaler*>(scaler))
        return new RawImageDovraScalerIO(dovra);
    if (auto* moldyn = dynamic_cast<RawImageMolDynScaler*>(scaler))
        return new RawImageMolDynScalerIO(moldyn);
    if (auto* table = dynamic_cast<RawImageCalibrationTableScaler*>(scaler))
        return new RawImageCalibrationTableScalerIO(table);
    if (auto* gray = dynamic_cast<RawImageGrayResponseScaler*>(scaler))
        return new RawImageGrayResponseScalerIO(gray);
    return nullptr;
}
