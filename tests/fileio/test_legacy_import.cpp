/*
 * Writes scan files with the fixture writer, opens them as LegacyScanFile, converts them and
 * checks the resulting ScanImage: samples, size, dates, attributes, units and scaler. A test edits
 * the writer first, because the bytes are built at the moment of opening; the converter then works
 * on the open file and hands back an image that the caller owns. Failures show up either as a null
 * file or as an exception from the conversion, and the tests tell the two apart. One test goes
 * further and saves the converted document, then reads it back.
 */
#include "LegacyFileWriter.h"
#include "LegacyScanConverter.h"
#include "LegacyScanFile.h"
#include "ScanDataItemIO.h"

#include "DateText.h"
#include "Diagnostics.h"
#include "DovraException.h"
#include "document/ScanAttribute.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "image/RawImage.h"
#include "image/RawImageScaler.h"
#include "system/Exception.h"

#include <QDateTime>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>

namespace F = LegacyFixture;
using namespace OstrelNative;

namespace {
// A new object is made for each test, so files do not carry over between tests. The previous sink
// comes back in the destructor, which also runs when an ASSERT ends a test early.
class LegacyImportTest : public testing::Test
{
protected:
    LegacyImportTest() { mPrevious = Dovra::setDiagnosticsSink(nullptr); }
    ~LegacyImportTest() override { Dovra::setDiagnosticsSink(mPrevious); }

    // Builds and writes the file now, so later edits to the writer do not reach it. The default
    // name has two dots on purpose of the name check: "scan.1.scn" has to give an image called
    // "scan", cut at the first dot. Null means that the file was refused.
    std::unique_ptr<LegacyScanFile> open(F::LegacyScanWriter& w, const QString& name = "scan.1.scn")
    {
        const std::string path = mDir.filePath(name).toStdString();
        F::writeFile(path, w.build().bytes);
        return LegacyScanFile::open(path);
    }

    // The file closes when this returns, so the image has to stand on its own afterwards. A
    // refused file gives null, while exceptions from the conversion go through to the test.
    std::unique_ptr<ScanImage> convert(F::LegacyScanWriter& w)
    {
        std::unique_ptr<LegacyScanFile> file = open(w);
        if (!file)
            return nullptr;
        return std::unique_ptr<ScanImage>(LegacyScanConverter(file.get()).convert());
    }

private:
    QTemporaryDir mDir;
    Dovra::DiagnosticsSink mPrevious;
};

// A row that the import did not record leaves the variant invalid, which callers check with
// isValid(). The return value of attribute() is not looked at.
QVariant attributeOf(const ScanImage& image, int row)
{
    QVariant value;
    image.attribute(row, value);
    return value;
}
} // namespace

TEST_F(LegacyImportTest, AScanOpensAsADocument)
{
    F::LegacyScanWriter w(3, 2);
    w.pixels = {10, 11, 12, 60000, 61000, 62000}; // file rows r0, r1
    w.set("img_size_x", 123.4);
    w.set("img_size_y", 56.7);
    w.set("qinf.blackIsZero", 1);
    w.set("data_ceiling", 64000);
    w.setString("history", "05-Aug-2010 14:31    : Acquired\n");
    w.setString("desc", "Blot of 5 August");
    w.set("params.exposure_time", 1.23456);
    w.set("params.gain_setting", 2.0);
    w.set("params.light_mode", 5);
    w.set("params.color", 9); // outside the table: not recorded
    w.set("params.imaging_mode", 2);
    w.set("params.dark_type", 1);
    w.set("params.pmt_voltage", 500);
    w.set("params.live_count", 12);
    w.set("params.flat_field", 1);
    w.setString("params.app_name", "Capture");
    w.setString("params.filter_name1", "Red");
    w.setString("params.filter_id1", "610BP");
    w.setString("params.filter_name2", "Green");
    w.setString("params.filter_id2", "530BP");
    w.setString("params.filter_name3", "UV");
    w.setString("params.laser_name1", "Diode 635");

    // Opened here and not through convert(), because the checks below still need the file for its
    // claims, description and creation time.
    std::unique_ptr<LegacyScanFile> file = open(w);
    ASSERT_NE(file, nullptr);
    std::unique_ptr<ScanImage> converted(LegacyScanConverter(file.get()).convert());
    EXPECT_EQ(file->pixelClaims(), 0);
    // The pointer is given up to the document below, so the later checks go through this
    // reference. It holds as long as the document does.
    ScanImage& image = *converted;

    ScanDataItem document("scan");
    document.setDescription(QString::fromStdString(file->descriptionText()));
    ASSERT_EQ(document.addChannel(converted.release()), 0);
    EXPECT_EQ(document.channelCount(), 1);
    EXPECT_EQ(document.description(), "Blot of 5 August");

    EXPECT_EQ(image.width(), 3);
    EXPECT_EQ(image.height(), 2);
    EXPECT_EQ(image.name(), "scan");
    {
        RawImageConstClaim pixels(*image.rawImage());
        const std::vector<uint16_t> values(pixels.data(), pixels.data() + 6);
        EXPECT_EQ(values, (std::vector<uint16_t>{60000, 61000, 62000, 10, 11, 12})); // r1, r0
    }
    EXPECT_EQ(image.maxValue(), 65535);
    EXPECT_EQ(image.dataCeiling(), 64000);
    EXPECT_TRUE(image.zeroIs());
    // The millimetres survive the file's centimetres in single precision.
    EXPECT_EQ(image.widthMm(), 123.4f);
    EXPECT_EQ(image.heightMm(), 56.7f);
    EXPECT_FALSE(image.sizeUnknown());
    // The test does not set this number, nor the date and imager checked below; they are what the
    // writer puts in by itself.
    EXPECT_EQ(image.imageId(), 7340032123LL);
    // Read as local time, so the expected moment moves with the time zone of the machine. The C
    // locale keeps the month name English.
    const QDateTime created = QLocale::c().toDateTime("05-Aug-2010 14:30", "dd-MMM-yyyy HH:mm");
    EXPECT_EQ(image.creationDate(), static_cast<uint32_t>(created.toSecsSinceEpoch()));
    EXPECT_EQ(image.history(), "05-Aug-2010 14:31    : Acquired\n");
    EXPECT_EQ(image.units(), "Int");
    EXPECT_EQ(image.scaler(), nullptr); // maximum quantity equals maximum raw, same units

    EXPECT_EQ(attributeOf(image, AttributeImager).toString(), "Tolvar KQ 3000");
    EXPECT_EQ(attributeOf(image, AttributeImageDate).toDateTime().toSecsSinceEpoch(), file->creationTime());
    EXPECT_DOUBLE_EQ(attributeOf(image, AttributeExposureTime).toDouble(), 1.235);
    EXPECT_DOUBLE_EQ(attributeOf(image, AttributeGainSetting).toDouble(), 2.0);
    EXPECT_EQ(attributeOf(image, AttributeApplication).toString(), "Capture");
    EXPECT_EQ(attributeOf(image, AttributeLightMode).toString(), "UV epi");
    EXPECT_FALSE(attributeOf(image, AttributeColor).isValid());
    EXPECT_EQ(attributeOf(image, AttributeImagingMode).toString(), "high sensitivity");
    EXPECT_EQ(attributeOf(image, AttributeDarkType).toString(), "normal dark subtraction");
    EXPECT_FALSE(attributeOf(image, AttributeRefBkgdTime).isValid());
    EXPECT_EQ(attributeOf(image, AttributeFlatField).toString(), "Applied");
    EXPECT_EQ(attributeOf(image, AttributePmtVoltage).toString(), "40%");
    EXPECT_EQ(attributeOf(image, AttributeLiveCount).toInt(), 12);
    // Filters 1 and 2 are joined as name and id in brackets. Filter 3 goes to the excitation row,
    // and without an id it gets no brackets.
    EXPECT_EQ(attributeOf(image, AttributeEmissionFilter).toString(), "Red (610BP), Green (530BP)");
    EXPECT_EQ(attributeOf(image, AttributeExcitationFilter).toString(), "UV");
    EXPECT_EQ(attributeOf(image, AttributeExcitationSource).toString(), "Diode 635");
    // Set in the order of the attribute table, the voltage before the live count.
    const std::vector<ScanAttribute> attributes = image.attributes();
    // Ends the test before the fixed positions below could read past the end.
    ASSERT_GE(attributes.size(), 13u);
    EXPECT_EQ(attributes[9].key, "pmt_voltage");
    EXPECT_EQ(attributes[10].key, "live_count");
}

TEST_F(LegacyImportTest, EightBitSamplesAndPhysicalSizeUnknown)
{
    F::LegacyScanWriter w(2, 3, 1);
    // Three file rows of two samples: 0 1, 2 3 and 254 255. The image holds them in reverse order,
    // so the last file row is at y 0 and the 1 from the first row is at x 1, y 2.
    w.pixels = {0, 1, 2, 3, 254, 255};
    w.set("size_mode", 2);
    w.set("params.pmt_voltage", 563.9);
    std::unique_ptr<ScanImage> image = convert(w);
    ASSERT_NE(image, nullptr);
    RawImageConstClaim pixels(*image->rawImage());
    EXPECT_EQ(pixels.pixel(0, 0), 254);
    EXPECT_EQ(pixels.pixel(1, 0), 255);
    EXPECT_EQ(pixels.pixel(1, 2), 1);
    EXPECT_EQ(image->maxValue(), 255);
    EXPECT_TRUE(image->sizeUnknown());
    EXPECT_EQ(attributeOf(*image, AttributePmtVoltage).toString(), "Medium");
}

// Each row edits a new writer and names the units and the kind of scaler that have to come out. A
// failed ASSERT inside a check leaves only that lambda, so the remaining rows still run.
TEST_F(LegacyImportTest, ScalersAndUnits)
{
    struct Case {
        const char* what;
        std::function<void(F::LegacyScanWriter&)> edit;
        QString units;
        std::function<void(const RawImageScaler*)> check;
    };
    auto none = [](const RawImageScaler* s) { EXPECT_EQ(s, nullptr); };
    const Case cases[] = {
        {"uncalibrated densities get no scaler",
         [](F::LegacyScanWriter& w) { w.set("qinf.qty_units", kUnitsODu); }, "Int", none},
        {"equal maxima and units: none", [](F::LegacyScanWriter&) {}, "Int", none},
        {"linear from the maxima",
         [](F::LegacyScanWriter& w) {
             w.set("qinf.scanner_maxpix", 4095);
             w.set("qinf.qty_range", 3.0);
             w.set("qinf.qty_units", kUnitsOD);
             w.set("qinf.scanner_units", kUnitsOD);
         },
         "OD",
         [](const RawImageScaler* s) {
             // The cast gives null both for no scaler and for one of another class, so the next
             // line catches either.
             auto d = dynamic_cast<const RawImageDovraScaler*>(s);
             ASSERT_NE(d, nullptr);
             EXPECT_EQ(d->kind, 1);
             // The largest raw value maps to the largest quantity: 4095 times 3.0 / 4095 is 3.0.
             EXPECT_DOUBLE_EQ(d->factor, 3.0 / 4095);
             EXPECT_EQ(d->exponent, 0.0);
         }},
        {"formula with single-precision coefficients",
         [](F::LegacyScanWriter& w) {
             w.set("formula.type", 1);
             w.set("formula.units", kUnitsPSL);
             w.set("formula.c_pro", 0.3);
             w.set("formula.c_exp", 0.1);
         },
         "PSL/mm^2",
         [](const RawImageScaler* s) {
             auto d = dynamic_cast<const RawImageDovraScaler*>(s);
             ASSERT_NE(d, nullptr);
             EXPECT_EQ(d->kind, 2);
             // The product 100 * 0.3 is formed in double and then rounded to float. The comparison
             // is exact, so a coefficient kept in double would fail; for the exponent, float(0.1)
             // differs from 0.1.
             EXPECT_EQ(d->factor, double(float(100 * 0.3)));
             EXPECT_EQ(d->exponent, double(float(0.1)));
         }},
        {"gray response; counts read as Int",
         [](F::LegacyScanWriter& w) {
             w.set("qinf.scanner_units", kUnitsCNT);
             w.set("qinf.qty_units", kUnitsCNT);
             w.set("qinf.gray_response_factor", 0.5);
             w.setGrayResponse({0, 40, 80, 160});
         },
         "Int",
         [](const RawImageScaler* s) {
             auto g = dynamic_cast<const RawImageGrayResponseScaler*>(s);
             ASSERT_NE(g, nullptr);
             EXPECT_EQ(g->curve, (std::vector<uint16_t>{0, 40, 80, 160}));
             EXPECT_EQ(g->unitFactor, 0.5f);
         }},
        {"step tablet",
         [](F::LegacyScanWriter& w) {
             w.set("qinf.scanner_maxpix", 1023);
             w.set("qinf.qty_units", kUnitsOD);
             w.set("qinf.qty_range", 3.0);
             w.set("qinf.calstep_count", 2);
             w.setArray("qinf.calstep_raw", {512, 1000});
             w.setArray("qinf.calstep_qty", {1.0, 2.0});
         },
         "OD",
         [](const RawImageScaler* s) {
             auto c = dynamic_cast<const RawImageCalibrationTableScaler*>(s);
             ASSERT_NE(c, nullptr);
             // One entry for each 16-bit value, although the scanner stops at 1023. The check also
             // guards the read at 40000.
             ASSERT_EQ(c->table.size(), 65536u);
             EXPECT_EQ(c->points, (std::vector<std::pair<int32_t, float>>{{512, 1.0f}, {1000, 2.0f}}));
             EXPECT_EQ(c->table[0], 0.0f);
             EXPECT_NEAR(c->table[512], 1.0f, 1e-5);
             EXPECT_NEAR(c->table[1000], 2.0f, 1e-5);
             // Linear in the density of the raw value between the steps.
             const double x = std::log10(1024.0 / 768.0) / std::log10(2.0);
             // The density of a raw value r is log10(1024 / (1024 - r)), with 1024 one above the
             // scanner maximum. The step at 512 has density log10(2) and quantity 1.0, and raw 0
             // has density 0 and quantity 0. Raw 256 therefore lies at 0.125 / 0.301, about 0.415.
             EXPECT_NEAR(c->table[256], x, 1e-5);
             // Raw 1000 has density 1.630 and raw 1023 has 3.010. The line through the two steps,
             // carried on to 1023, would reach about 3.04, above the qty_range of 3.0.
             EXPECT_EQ(c->table[1023], 3.0f); // continued past the last step, capped at the range
             EXPECT_EQ(c->table[40000], 3.0f);
         }},
        {"log table for relative densities on an Int scanner",
         [](F::LegacyScanWriter& w) {
             w.set("qinf.scanner_maxpix", 255);
             w.set("qinf.qty_units", kUnitsRDu);
             w.set("qinf.qty_range", 2.0);
         },
         "RDu",
         [](const RawImageScaler* s) {
             auto c = dynamic_cast<const RawImageCalibrationTableScaler*>(s);
             ASSERT_NE(c, nullptr);
             EXPECT_TRUE(c->points.empty());
             // The same density scale with 256 in place of 1024, stretched so that raw 255 gives
             // the full 2.0. Raw 128 has log10(2) out of log10(256), one eighth, which makes 0.25.
             EXPECT_NEAR(c->table[128], 2.0 * std::log10(2.0) / std::log10(256.0), 1e-6);
             EXPECT_NEAR(c->table[255], 2.0, 1e-6);
             // Raw values above the scanner maximum stay at the value of the maximum.
             EXPECT_EQ(c->table[256], 2.0f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        F::LegacyScanWriter w(2, 2);
        c.edit(w);
        std::unique_ptr<ScanImage> image = convert(w);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->units(), c.units);
        // The scaler comes from the image, so the check has to run while the image is alive.
        c.check(image->scaler());
    }
}

namespace {
// The time zone of the process for one scope; the previous one comes back.
class ScopedTimeZone
{
public:
    // Changes the environment of the whole process, so no other thread should use it or local time
    // during the scope. tzset() makes the C library take up the new value.
    explicit ScopedTimeZone(const char* zone)
    {
        // Copied into a string, since the pointer from getenv may not survive the setenv below.
        if (const char* previous = std::getenv("TZ"))
            mPrevious = std::string(previous);
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone()
    {
        // A variable that was not set before is removed again and not left behind with a value.
        if (mPrevious)
            setenv("TZ", mPrevious->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> mPrevious;
};

// The clock is set as a plain function, which cannot carry a value of its own, so the time it
// reports is kept here.
std::time_t gFixedNow = 0;
std::time_t fixedNow()
{
    return gFixedNow;
}
} // namespace

// A scan's date text is the local time of the day it was taken; the document's
// creation date and its "Image Date" are that one moment, whatever the season
// of the import, and the text itself is kept.
TEST_F(LegacyImportTest, AnOlderScanKeepsItsHourInEverySeason)
{
    // Each utc is the text read as if it were UTC, less the zone's offset on that date. 1281018600
    // is 5 August 2010 14:30 UTC; Berlin is two hours ahead in summer, so the scan was taken at
    // 12:30 UTC.
    const struct {
        const char* zone;
        const char* text;
        int64_t utc;
    } cases[] = {
        {"Europe/Berlin", "05-Aug-2010 14:30", 1281018600 - 2 * 3600},
        {"Europe/Berlin", "15-Jan-2010 09:05", 1263546300 - 3600},
        {"America/New_York", "05-Aug-2010 14:30", 1281018600 + 4 * 3600},
        {"America/New_York", "15-Jan-2010 09:05", 1263546300 + 5 * 3600},
        // Half an hour of daylight saving, in the southern summer.
        {"Australia/Lord_Howe", "05-Aug-2010 14:30", 1281018600 - 10 * 3600 - 1800},
        {"Australia/Lord_Howe", "15-Jan-2010 09:05", 1263546300 - 11 * 3600},
    };
    const std::time_t januaryNow = 1768478400, julyNow = 1784116800; // 15 Jan and 15 Jul 2026, noon UTC
    const Dovra::DateClock previousClock = Dovra::setDateClock(&fixedNow);
    for (const auto& c : cases) {
        const ScopedTimeZone zone(c.zone);
        // The offset has to come from the date of the scan and not from the present. With the
        // January offset of one hour, the Berlin scan of August would come out 3600 seconds late.
        for (const std::time_t now : {januaryNow, julyNow}) {
            gFixedNow = now;
            const std::string where =
                std::string(c.zone) + " " + c.text + (now == januaryNow ? " in January" : " in July");
            F::LegacyScanWriter w(2, 2);
            w.pixels = {1, 2, 3, 4};
            w.setText("creation_date", c.text);
            std::unique_ptr<LegacyScanFile> file = open(w);
            ASSERT_NE(file, nullptr) << where;
            EXPECT_STREQ(file->record().scn.creation_date, c.text) << where;
            const std::unique_ptr<ScanImage> image(LegacyScanConverter(file.get()).convert());
            ASSERT_NE(image, nullptr) << where;
            EXPECT_EQ(int64_t(image->creationDate()), c.utc) << where;
            const QDateTime imageDate = attributeOf(*image, AttributeImageDate).toDateTime();
            EXPECT_EQ(imageDate.toSecsSinceEpoch(), c.utc) << where;
            // Turned back into local time, the moment has to give the original text. This needs
            // the zone of the case to be still in force.
            EXPECT_EQ(QLocale::c().toString(imageDate.toLocalTime(), "dd-MMM-yyyy HH:mm").toStdString(), c.text)
                << where;
        }
    }
    Dovra::setDateClock(previousClock);
}

TEST_F(LegacyImportTest, FailuresReturnNoImage)
{
    F::LegacyScanWriter steps(2, 2);
    steps.set("qinf.qty_units", kUnitsOD);
    steps.set("qinf.calstep_count", 2);
    // Two equal raw values: the steps have to rise strictly. The file itself still opens, and the
    // conversion is what fails.
    steps.setArray("qinf.calstep_raw", {100, 100});
    std::unique_ptr<LegacyScanFile> file = open(steps);
    ASSERT_NE(file, nullptr);
    try {
        // Deletes the image if one is returned after all, so that a failing test does not leak it.
        delete LegacyScanConverter(file.get()).convert();
        FAIL() << "converted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), "bad calcurve data: raw not increasing\n\n");
    }

    // A plane of no samples opens too and fails at the claim, with an exception of the other
    // family than the one above.
    F::LegacyScanWriter empty(0, 0);
    file = open(empty);
    ASSERT_NE(file, nullptr);
    try {
        delete LegacyScanConverter(file.get()).convert();
        FAIL() << "converted";
    } catch (const Dovra::DovraException& e) {
        EXPECT_EQ(e.message(), "Unable to claim image buffer");
    }

    // A plane that ends early fails; no half-filled image is handed out, and
    // a size far beyond the plane takes no memory for it.
    for (uint16_t side : {uint16_t(4), uint16_t(60000)}) {
        // The plane holds 10 samples while the header states side by side. A side of 4 asks for
        // 16, just over; a side of 60000 asks for 3600 million, which must fail on the missing
        // data before a buffer of that size is taken.
        F::LegacyScanWriter shortPlane(4, 4);
        shortPlane.pixels.resize(10);
        shortPlane.set("nxpix", side);
        shortPlane.set("nypix", side);
        file = open(shortPlane);
        ASSERT_NE(file, nullptr);
        try {
            delete LegacyScanConverter(file.get()).convert();
            FAIL() << "converted";
        } catch (const Dovra::CVLSFileException& e) {
            EXPECT_EQ(e.code(), Dovra::kUnexpectedEnd);
        }
        // The failed conversion has to leave no claim behind on the file.
        EXPECT_EQ(file->pixelClaims(), 0);
    }
}

TEST_F(LegacyImportTest, AGrayResponseLongerThanAScalerReadsIsSavedSoThatItOpensAgain)
{
    // A scaler reads one curve entry per 16-bit value. A file whose curve is
    // longer used to give a document that saved but never opened again
    // ("more than 65536 entries"); the entries past the last value go.
    F::LegacyScanWriter w(3, 2);
    w.set("qinf.scanner_units", kUnitsCNT);
    w.set("qinf.qty_units", kUnitsCNT);
    w.set("qinf.gray_response_factor", 0.5);
    std::vector<uint16_t> curve(70000);
    // Halved so that the values fit 16 bits and keep rising: the last of the 70000 entries is
    // 34999.
    for (std::size_t i = 0; i < curve.size(); ++i)
        curve[i] = static_cast<uint16_t>(i / 2);
    w.setGrayResponse(curve);
    std::unique_ptr<ScanImage> image = convert(w);
    ASSERT_NE(image, nullptr);
    auto imported = dynamic_cast<const RawImageGrayResponseScaler*>(image->scaler());
    ASSERT_NE(imported, nullptr);
    // Entries 0 to 65535 stay and the last 4464 go.
    const std::vector<uint16_t> kept(curve.begin(), curve.begin() + 65536);
    EXPECT_EQ(imported->curve, kept);

    ScanDataItem document(QStringLiteral("long curve"));
    document.addChannel(image.release());
    QTemporaryDir folder;
    writeScanFileAs(&document, folder.path(), false);
    std::unique_ptr<ScanDataItem> reopened;
    // Caught here so that a failure to reopen reports the message of the reader.
    try {
        // The path is asked of the document after saving, since the test gives writeScanFileAs
        // only a folder.
        reopened.reset(readScanFile(document.filePath()));
    } catch (const Exception& e) {
        FAIL() << e.message().toStdString();
    }
    auto read = dynamic_cast<const RawImageGrayResponseScaler*>(reopened->channelImage(0)->scaler());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->curve, kept);
    EXPECT_EQ(read->unitFactor, 0.5f);
}

// Pins places 0, 4 and 5 of the table, so a model put in or moved ahead of them shows up here. The
// places between are not checked.
TEST(LegacyImagerModels, AreTheAcceptedModelsInOrder)
{
    EXPECT_STREQ(kLegacyImagerModels[0], "Tolvar KQ");
    EXPECT_STREQ(kLegacyImagerModels[4], "Halcyra");
    EXPECT_STREQ(kLegacyImagerModels[5], "Personal Halcyra RV");
}
