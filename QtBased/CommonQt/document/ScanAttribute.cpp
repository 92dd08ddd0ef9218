/*
 * Answers lookups on one constant table of attribute rows, by row number or by key. Each answer is
 * a fresh copy with the table's literals turned into QStrings, so a caller can change it without
 * touching the table. A row number outside the table gives an empty row of type text, while an
 * unknown key is reported by a false return. Display names pass through the lookups untranslated;
 * translation is a separate step.
 */
#include "document/ScanAttribute.h"

#include <QCoreApplication>

namespace {

// The position of a row is its id, so the rows must stand in the order of EScanAttributeId. A row
// left out would shift the ids after it and leave a zeroed row at the end.
struct AttributeRow
{
    const char* displayName;
    const char* key;
    int32_t type;
};

// QT_TRANSLATE_NOOP marks the display names for the translators; they are
// translated where they are shown.
const AttributeRow kAttributes[ScanAttributeCount] = {
    {QT_TRANSLATE_NOOP("ScanAttribute", "Imager"), "imager", ScanAttribute::Text},
    {QT_TRANSLATE_NOOP("ScanAttribute", "Image Date"), "image_date", ScanAttribute::DateTime},
    {QT_TRANSLATE_NOOP("ScanAttribute", "Exposure Time (sec)"), "exposure_time", ScanAttribute::Number},
    {QT_TRANSLATE_NOOP("ScanAttribute", "Gain Setting"), "gain_settings", ScanAttribute::Number},
    {QT_TRANSLATE_NOOP("ScanAttribute", "Application"), "application", ScanAttribute::Text},
    {QT_TRANSLATE_NOOP("ScanAttribute", "Light Mode"), "light_mode", ScanAttribute::Text},
    {QT_TRANSLATE_NOOP("ScanAttribute", "Color"), "color", ScanAttribute::Text},
    {QT_TRANSLATE_NOOP("ScanAttribute", "Imaging Mode"), "img_mode", ScanAttribute::Text},
    {QT_TRANSLATE_NOOP("ScanAttribute", "Dark Type"), "dark_type", ScanAttribute::Text},
    {QT_TRANSLATE_NOOP("ScanAttribute", "Ref. Bkgd. Time (sec)"), "ref_bkgd_time", ScanAttribute::Number},
    {QT_TRANSLATE_NOOP("ScanAttribute", "Flat Field"), "flat_field", ScanAttribute::Text},
    {QT_TRANSLATE_NOOP("ScanAttribute", "Binning"), "binning", ScanAttribute::Text},
    {QT_TRANSLATE_NOOP("ScanAttribute", "Live Count"), "live_count", ScanAttribute::Integer},
    {QT_TRANSLATE_NOOP("ScanAttribute", "PMT Voltage"), "pmt_voltage", ScanAttribute::Text},
    {QT_TRANSLATE_NOOP("ScanAttribute", "Emission Filter"), "emission_filter", ScanAttribute::Text},
    {QT_TRANSLATE_NOOP("ScanAttribute", "Excitation Filter"), "excitation_filter", ScanAttribute::Text},
    {QT_TRANSLATE_NOOP("ScanAttribute", "Excitation Source"), "excitation_source", ScanAttribute::Text},
    {QT_TRANSLATE_NOOP("ScanAttribute", "Program"), "program", ScanAttribute::Text},
    {QT_TRANSLATE_NOOP("ScanAttribute", "Activation Time (sec)"), "cook_time", ScanAttribute::Number},
    {QT_TRANSLATE_NOOP("ScanAttribute", "Serial Number"), "serial_number", ScanAttribute::Text},
    {QT_TRANSLATE_NOOP("ScanAttribute", "Software Version"), "software_version", ScanAttribute::Text},
    {QT_TRANSLATE_NOOP("ScanAttribute", "Illumination Mode"), "illumination_mode", ScanAttribute::Text},
};

// The literals are read as Latin-1, so they must stay plain ASCII to come out the same whatever
// the encoding of the source file.
ScanAttributeInfo infoOf(const AttributeRow& row)
{
    ScanAttributeInfo info;
    info.displayName = QString::fromLatin1(row.displayName);
    info.key = QString::fromLatin1(row.key);
    info.type = row.type;
    return info;
}

} // namespace

ScanAttributeInfo scanAttributeInfo(int id)
{
    // Ids are the program's own constants; an id outside the table would be a
    // programming error, and an empty row is safer than reading past it.
    if (id < 0 || id >= ScanAttributeCount)
        return ScanAttributeInfo();
    // Id 2, for example, gives "Exposure Time (sec)", "exposure_time" and type Number.
    return infoOf(kAttributes[id]);
}

// The value is neither checked nor converted to the row's type. An id outside the table still
// keeps the value, but under empty names and type text.
ScanAttribute knownScanAttribute(int id, const QVariant& value)
{
    const ScanAttributeInfo info = scanAttributeInfo(id);
    ScanAttribute attribute;
    attribute.displayName = info.displayName;
    attribute.key = info.key;
    attribute.type = info.type;
    attribute.value = value;
    return attribute;
}

bool findScanAttributeInfo(const QString& key, ScanAttributeInfo& info)
{
    // The keys in the table are distinct, so at most one row can match.
    for (const AttributeRow& row : kAttributes) {
        if (key == QLatin1String(row.key)) {
            info = infoOf(row);
            return true;
        }
    }
    return false;
}

QVariant::Type scanAttributeVariantType(int type)
{
    switch (type) {
    case ScanAttribute::Number:
        return QVariant::Double;
    case ScanAttribute::Integer:
        return QVariant::Int;
    case ScanAttribute::DateTime:
        return QVariant::DateTime;
    default:
        return QVariant::String;
    }
}

QString translatedScanAttributeName(const QString& displayName)
{
    // Translations are found by the source text, so the name must be the untranslated one from the
    // table; without a translation the same text comes back.
    return QCoreApplication::translate("ScanAttribute", displayName.toUtf8().constData());
}
