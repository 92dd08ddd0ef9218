/*
 * Builds one ScanImage from an opened older scan file. convert() holds the pixel plane for the
 * whole conversion, fills in name, date, size and data limits, picks at most one value scaler,
 * then copies the pixels and sets the attributes. The scaler turns raw samples into quantities,
 * and its choice depends on the record's formula, gray curve, step tablet and units. Scanner units
 * are rewritten in the record on the way, so the order of those steps decides which scaler and
 * which unit text the image gets.
 */
#include "LegacyScanConverter.h"

#include "LegacyScanFile.h"
#include "RawImageMemoryMapAccessor.h"
#include "document/ScanAttribute.h"
#include "document/ScanImage.h"

#include "DovraException.h"
#include "TextUtils.h"
#include "image/RawImage.h"
#include "image/RawImageScaler.h"
#include "system/Exception.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace OstrelNative;

const char* const kLegacyImagerModels[6] = {"Tolvar KQ", "Brannoc KQT", "Quillon", "Personal Halcyra PHR", "Halcyra",
                                            "Personal Halcyra RV"};

namespace {
constexpr int kDisplayINT = 6;
constexpr int kDisplayODu = 7;
constexpr int kDisplayRDu = 8;
constexpr int kDisplayCNT = 9;

QString text(const std::string& narrow)
{
    return QString::fromLatin1(narrow.data(), static_cast<int>(narrow.size()));
}

// Quantities outside 0 ... top (or not numbers at all) are pinned to the range.
float clampQuantity(double value, double top)
{
    if (!(value >= 0.0))
        return 0.0f;
    return static_cast<float>(value > top ? top : value);
}

// Builds the raw-to-quantity table by interpolating between the tablet's steps, linear in x =
// log10(e / (e - raw)) and not in raw itself. With R = 255, no offset and one step of raw 128 and
// quantity 0.3, x is 0.301 at the step; raw 64 has x = 0.125 and so gets about 0.1245.
std::vector<float> stepTabletTable(const LegacyScanRecord& r)
{
    const ScnQtyInfo& q = r.scn.qinf;
    const double R = r.maxRawValue();
    // One more than the largest raw value, so that e - i is still 1 at i = R and the logarithm
    // stays finite.
    const double e = R + 1.0;
    const double top = q.qty_range;
    const double offset = q.calstep_qty_offset;
    struct Point {
        double raw, quantity, x;
    };
    // The first point stands for raw 0 and is no step of the tablet, so step k of the record is
    // points[k + 1].
    std::vector<Point> points{{0.0, offset, 0.0}};
    for (int k = 0; k < q.calstep_count && k < kCalibrationSteps; ++k) {
        const double raw = q.calstep_raw[k];
        // Each step must lie above the one before it, the first above raw 0. Written with "!", so
        // that the test also fails for values that do not compare.
        if (!(raw > points.back().raw))
            throw Exception(QStringLiteral("bad calcurve data: raw not increasing\n\n"));
        points.push_back({raw, double(q.calstep_qty[k]) + offset, std::log10(e / (e - raw))});
    }
    const int units = r.quantityUnits();
    // In CPM or Int with at least three steps, the quantity at raw 0 comes from the straight line
    // through the first two steps. Steps (100, 10) and (200, 30) give 10 - 20 / 100 * 100 = -10,
    // which is pinned to 0 when stored. In other units entry 0 is plain 0.
    const bool fromLine = (units == kUnitsCPM || units == kUnitsInt) && q.calstep_count > 2;
    if (fromLine) {
        const Point &p1 = points[1], &p2 = points[2];
        points[0].quantity = p1.quantity - (p2.quantity - p1.quantity) / (p2.raw - p1.raw) * p1.raw;
    }

    std::vector<float> table(kScalerTableSize, 0.0f);
    int filled = 0;
    std::size_t k = 0;
    for (int i = 0; i <= static_cast<int>(R) && i < kScalerTableSize; ++i) {
        if (i == 0 && !fromLine) {
            table[0] = 0.0f;
            filled = 1;
            continue;
        }
        // Moves to the segment that holds i. The bound keeps points[k + 1] valid, so raw values
        // past the last step go on along the last segment.
        while (k + 2 < points.size() && i > points[k + 1].raw)
            ++k;
        if (points.size() < 2)
            break;
        const Point &lo = points[k], &hi = points[k + 1];
        // Equal or NaN positions cannot be interpolated; a step with raw above R + 1 has a NaN
        // position. The rest of the table then gets the top quantity.
        if (!(hi.x > lo.x))
            break;
        const double x = std::log10(e / (e - i));
        table[i] = clampQuantity(lo.quantity + (hi.quantity - lo.quantity) * (x - lo.x) / (hi.x - lo.x), top);
        filled = i + 1;
    }
    // "filled" is one past the last computed entry, so this covers raw values above R as well as
    // those left out by an early break.
    std::fill(table.begin() + filled, table.end(), static_cast<float>(top));
    return table;
}

// Chooses a scaler for a record without curve, tablet or usable formula, by comparing the quantity
// units (a) with the scanner units (b). Null means that the image keeps its raw values unscaled;
// that is also the result for unit pairs not handled here. The caller owns the scaler.
RawImageScaler* defaultScaler(LegacyScanFile& file)
{
    LegacyScanRecord& r = file.record();
    const int a = file.unitsCode();
    const int b = legacyDisplayCode(r.scannerUnits());
    const double c = r.maxQuantity();
    const double d = r.maxRawValue();
    if (d <= 0.0)
        return nullptr;
    // Same units but another range: a straight factor maps raw d to quantity c, times the unit
    // factor. For PSL with c = 500 and d = 65535 the factor is 100 * 500 / 65535, about 0.763.
    if (c != d && a == b)
        return new RawImageDovraScaler(1, legacyUnitFactor(a) * c / d, 0.0);
    if (c == d && a == b)
        return nullptr;
    // Linear samples shown in logarithmic units: entry d becomes c and entry 0 becomes 0. With d =
    // 65535 and c = 3, raw 32768 gives log10(2) * 3 / log10(65536) = 0.1875.
    if (b == kDisplayINT && (a == kDisplayODu || a == kDisplayRDu)) {
        std::vector<float> table(kScalerTableSize, static_cast<float>(c));
        const double top = std::log10(d + 1.0);
        for (int i = 0; i <= static_cast<int>(d) && i < kScalerTableSize; ++i)
            table[i] = static_cast<float>(std::log10((d + 1.0) / (d + 1.0 - i)) * c / top);
        return new RawImageCalibrationTableScaler(std::move(table), {});
    }
    return nullptr;
}

// The code is the position in the list. Negative codes and codes past the end give "unknown",
// which setAttributes leaves out just like a stored code of 0.
const char* valueText(int value, std::initializer_list<const char*> texts)
{
    if (value < 0 || value >= static_cast<int>(texts.size()))
        return "unknown";
    return *(texts.begin() + value);
}

// The integer part; values no integer can hold are pinned.
long long truncated(double value)
{
    if (!std::isfinite(value))
        return 0;
    return static_cast<long long>(std::trunc(std::max(-1e15, std::min(1e15, value))));
}

// An empty result means no voltage was recorded. The named settings are matched on the integer
// part, so 438.7 counts as 438. Other values become a rounded percentage of 1250: 625 gives 50.5,
// truncated to "50%".
QString voltageText(float voltage)
{
    if (voltage == 0.0f)
        return QString();
    switch (truncated(voltage)) {
    case 438:
        return QStringLiteral("Low (High Sample Intensity)");
    case 563:
        return QStringLiteral("Medium");
    case 688:
        return QStringLiteral("High (Low Sample Intensity)");
    case 1250:
        return QStringLiteral("Highest (Lowest Sample Intensity)");
    default:
        return QString::number(truncated(double(voltage) * 100.0 / 1250.0 + 0.5)) + QLatin1Char('%');
    }
}

// "name (id)"; a name without an id stands alone.
QString filterText(const std::optional<std::string>& name, const std::optional<std::string>& id)
{
    if (!name)
        return QString();
    if (!id)
        return text(*name);
    return text(*name) + QStringLiteral(" (") + text(*id) + QLatin1Char(')');
}

// Name, key and type come from the table behind scanAttributeInfo, so callers give just the row
// and a value that suits the row's type.
void setAttribute(ScanImage& image, int row, const QVariant& value)
{
    const ScanAttributeInfo info = scanAttributeInfo(row);
    ScanAttribute attribute;
    attribute.displayName = info.displayName;
    attribute.key = info.key;
    attribute.type = info.type;
    attribute.value = value;
    image.setAttribute(attribute);
}

// Sets an attribute only where the record holds something: zero numbers, "unknown" choices and
// missing names add no row. Imager and image date are the exceptions and are set in every case.
void setAttributes(ScanImage& image, LegacyScanFile& file)
{
    const LegacyScanRecord& r = file.record();
    const ScnParams& p = r.scn.params;
    setAttribute(image, AttributeImager, text(file.scannerText()));
    setAttribute(image, AttributeImageDate, QDateTime::fromSecsSinceEpoch(file.creationTime()));
    // Rounded to thousandths in double, so that 0.1 stored in single precision does not show stray
    // digits. A time below 0.0005 becomes 0 and is left out.
    const double exposure = std::round(double(p.exposure_time) * 1000.0) / 1000.0;
    if (exposure != 0.0)
        setAttribute(image, AttributeExposureTime, exposure);
    if (p.gain_setting != 0.0f)
        setAttribute(image, AttributeGainSetting, double(p.gain_setting));
    const std::string application = r.appName ? *r.appName : std::string("unknown");
    if (application != "unknown")
        setAttribute(image, AttributeApplication, text(application));
    // The order of each text list is the numbering of the file's codes; inserting a text in the
    // middle would rename the codes after it.
    const struct {
        int row;
        const char* value;
    } choices[] = {
        {AttributeLightMode,
         valueText(p.light_mode, {"unknown", "reflective", "transmissive", "emissive", "light off", "UV epi",
                                  "UV transmissive", "LED epi"})},
        {AttributeColor, valueText(p.color, {"unknown", "red", "green", "red and green", "blue", "blue and red",
                                             "blue and green", "white"})},
        {AttributeImagingMode,
         valueText(p.imaging_mode, {"unknown", "high resolution", "high sensitivity", "ultra sensitivity"})},
        {AttributeDarkType, valueText(p.dark_type, {"unknown", "normal dark subtraction",
                                                    "referenced dark subtraction", "no dark subtraction"})},
    };
    for (const auto& c : choices)
        if (std::strcmp(c.value, "unknown") != 0)
            setAttribute(image, c.row, QString::fromLatin1(c.value));
    if (p.ref_bkg_time != 0.0f)
        setAttribute(image, AttributeRefBkgdTime, double(p.ref_bkg_time));
    if (p.flat_field != 0)
        setAttribute(image, AttributeFlatField, QStringLiteral("Applied"));
    const QString voltage = voltageText(p.pmt_voltage);
    if (!voltage.isEmpty())
        setAttribute(image, AttributePmtVoltage, voltage);
    if (p.live_count != 0)
        setAttribute(image, AttributeLiveCount, static_cast<int>(p.live_count));
    QString emission;
    // Slots 0 and 1 hold the emission filters and slot 2 the excitation filter. A name in slot 1
    // is used only together with one in slot 0.
    if (r.filterName[0] && r.filterName[1])
        emission = filterText(r.filterName[0], r.filterId[0]) + QStringLiteral(", ") +
                   filterText(r.filterName[1], r.filterId[1]);
    else if (r.filterName[0])
        emission = filterText(r.filterName[0], r.filterId[0]);
    if (!emission.isEmpty())
        setAttribute(image, AttributeEmissionFilter, emission);
    if (r.filterName[2])
        setAttribute(image, AttributeExcitationFilter, filterText(r.filterName[2], r.filterId[2]));
    if (r.laserName[0] && !r.laserName[0]->empty())
        setAttribute(image, AttributeExcitationSource, text(*r.laserName[0]));
}

// Copies the plane bottom row first; 8-bit samples become 0 to 255. A mapped
// plane is read through the guarded copy: another program shortening the
// file meanwhile ends the import with an error, not the program with SIGBUS.
void copyPixels(RawImage& image, const uint8_t* plane, bool sixteenBit, const std::string& path)
{
    // Held until the function returns, since the row pointers below are taken from it.
    RawImageClaim claim(image);
    const int32_t width = image.width(), height = image.height();
    // Holds one row of 8-bit samples. The guarded copy moves bytes, so they land here before each
    // is widened to 16 bits; 16-bit rows go straight into the image.
    std::vector<uint8_t> narrow(sixteenBit ? 0 : std::size_t(width));
    for (int32_t y = 0; y < height; ++y) {
        // With a height of 3, image row 0 reads plane row 2. The cast comes first so that the
        // whole product is computed in size_t and large planes do not overflow int.
        const uint8_t* source = plane + std::size_t(height - 1 - y) * width * (sixteenBit ? 2 : 1);
        uint16_t* row = claim.row(y);
        const bool copied = sixteenBit ? copyFromMappedFile(row, source, std::size_t(width) * 2)
                                       : copyFromMappedFile(narrow.data(), source, narrow.size());
        if (!copied)
            throw Dovra::DovraException("The file '" + path
                                        + "' was shortened by another program; its image data can no longer be read.");
        if (!sixteenBit) {
            for (int32_t x = 0; x < width; ++x)
                row[x] = narrow[std::size_t(x)];
        }
    }
}
} // namespace

// The claim on the plane, the scaler and the image are each held by an object, so an exception at
// any step frees them all.
ScanImage* LegacyScanConverter::convert()
{
    LegacyScanFile& file = *mFile;
    LegacyScanRecord& r = file.record();
    if (file.width() == 0 || file.height() == 0)
        throw Dovra::DovraException("Unable to claim image buffer");
    // The plane is claimed before the image is made, so that a file claiming
    // more pixels than it holds fails before their memory is taken.
    const uint8_t* plane = file.claimPixels();
    // Gives the plane back on every way out, including exceptions, but not before copyPixels is
    // done with it.
    struct Release {
        LegacyScanFile& file;
        ~Release() { file.releasePixels(); }
    } release{file};

    std::unique_ptr<ScanImage> image(ScanImage::newScanImage(static_cast<int32_t>(file.width()),
                                                            static_cast<int32_t>(file.height()), r.maxRawValue(), true));
    image->setName(QFileInfo(QString::fromLocal8Bit(file.path().c_str())).baseName());

    // The same moment as the "Image Date" attribute: one reading of the date text.
    const int64_t created = file.creationTime();
    // The image stores the date as an unsigned 32-bit count of seconds. Dates outside that range,
    // and a missing date, become 0.
    image->setCreationDate(created > 0 && created <= int64_t(UINT32_MAX) ? static_cast<uint32_t>(created) : 0);
    image->setImageId(r.scn.m_scnId);

    // Single precision, so that the millimetres are the stored values again.
    const float widthMm = file.widthCm() * 10.0f, heightMm = file.heightCm() * 10.0f;
    image->setSizeMm(widthMm, heightMm);
    // Size mode 1 is the one that counts as a known physical size. The size in millimetres is set
    // in either case.
    image->setSizeUnknown(r.sizeMode() != 1);

    image->setZeroIs(r.scn.qinf.blackIsZero != 0);
    image->setDataCeiling(r.dataCeiling());

    bool makeScaler = true;
    // With ODu on the scanner or the quantity side no scaler is made and the scanner units become
    // Int. This must come before the unit text is read, which then yields "INT".
    if (legacyDisplayCode(r.scannerUnits()) == kDisplayODu || file.unitsCode() == kDisplayODu) {
        r.setScannerUnits(kUnitsInt);
        makeScaler = false;
    }
    QString units = QString::fromLatin1(legacyDisplayUnitsText(legacyDisplayCode(r.scannerUnits())));
    image->setHistory(text(r.history));

    if (makeScaler) {
        std::unique_ptr<RawImageScaler> scaler;
        // The order gives the priority: gray curve, step tablet, formula, plain range. The first
        // two require formula type -1, so a record with a formula goes past both.
        if (r.hasGrayResponse()) {
            const uint16_t* curve = file.claimGrayResponse();
            // A scaler reads one entry per 16-bit value; entries past those
            // change no value and would make the saved document unreadable.
            const uint32_t entries = std::min<uint32_t>(r.scn.qinf.gray_response_len, kScalerTableSize);
            scaler.reset(new RawImageGrayResponseScaler(curve, static_cast<int32_t>(entries),
                                                        r.scn.qinf.gray_response_factor));
            // Releasing lowers a claim count; the curve itself stays in the record.
            file.releaseGrayResponse();
        } else if (r.hasStepTablet()) {
            // The original steps go along with the finished table, without the offset that
            // stepTabletTable adds.
            std::vector<std::pair<int32_t, float>> points;
            for (int k = 0; k < r.scn.qinf.calstep_count; ++k)
                points.emplace_back(r.scn.qinf.calstep_raw[k], r.scn.qinf.calstep_qty[k]);
            scaler.reset(new RawImageCalibrationTableScaler(stepTabletTable(r), std::move(points)));
        } else if (r.scn.formula.type >= 0 && r.scn.formula.type <= 3) {
            // The scaler numbers its formula types from 1 where the file starts at 0. Only the
            // proportional factor takes the unit factor, not the exponent.
            const float linear = static_cast<float>(legacyUnitFactor(file.unitsCode()) * r.scn.formula.c_pro);
            const float exponential = static_cast<float>(r.scn.formula.c_exp);
            scaler.reset(new RawImageDovraScaler(r.scn.formula.type + 1, linear, exponential));
        } else {
            scaler.reset(defaultScaler(file));
        }
        // Scaled values are in quantity units, while unscaled ones keep the scanner's unit text
        // chosen above.
        if (scaler) {
            units = QString::fromLatin1(legacyDisplayUnitsText(file.unitsCode()));
            image->setScaler(scaler.release());
        }
    }
    // Done after the scaler is chosen, because defaultScaler compares the scanner units. It also
    // replaces a unit text set together with a scaler.
    if (legacyDisplayCode(r.scannerUnits()) == kDisplayCNT) {
        r.setScannerUnits(kUnitsInt);
        units = QString::fromLatin1(legacyDisplayUnitsText(legacyDisplayCode(r.scannerUnits())));
    }

    copyPixels(*image->rawImage(), plane, file.is16Bit(), file.path());

    if (units == QLatin1String("INT"))
        units = QStringLiteral("Int");
    image->setUnits(units);
    setAttributes(*image, file);
    return image.release();
}
