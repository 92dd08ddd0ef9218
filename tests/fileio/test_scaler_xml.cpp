/*
 * Writes raw image scalers to XML and reads them back, then feeds the readers XML written by hand.
 * The round trip goes through text, so number formatting and parsing are covered and not just the
 * element tree. The tests also fix the rules for short, odd and oversize tables, and that the C
 * library's locale has no influence on the numbers.
 */
#include "CLibraryLocale.h"

#include "RawImageScalerIO.h"
#include "system/Exception.h"

#include <QDomDocument>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

using namespace OstrelNative;

namespace {

// Writes the scaler into a "scaler" element, reparses the text and reads the
// first child back into a fresh scaler of the same kind.
template <typename Scaler>
Scaler roundTrip(Scaler& written, QDomElement* stored = nullptr)
{
    QDomDocument doc(QStringLiteral("XML"));
    QDomElement scaler = doc.createElement(QStringLiteral("scaler"));
    doc.appendChild(scaler);
    // makeScalerIO picks the reader and writer that fits the scaler it is given. The caller owns
    // the result, which here is deleted at the end of the statement.
    std::unique_ptr<RawImageScalerIO>(makeScalerIO(&written))->write(doc, scaler);
    QDomDocument back;
    EXPECT_TRUE(back.setContent(doc.toByteArray(1)));
    const QDomElement element = back.documentElement().firstChildElement();
    // The handle keeps the element with its children usable after the local document is gone;
    // TrailingRunIsStoredOnce looks at its table that way.
    if (stored)
        *stored = element;
    Scaler read;
    std::unique_ptr<RawImageScalerIO>(makeScalerIO(&read))->read(element);
    return read;
}

QDomElement parse(QDomDocument& doc, const char* text)
{
    EXPECT_TRUE(doc.setContent(QByteArray(text)));
    return doc.documentElement();
}

TEST(ScalerXml, EachKindRoundTrips)
{
    RawImageDovraScaler dovra(2, 0.123456789012345, -3.5);
    const RawImageDovraScaler d = roundTrip(dovra);
    EXPECT_EQ(d.kind, 2);
    // Fifteen significant digits must come back exactly, so the comparison is for equality.
    EXPECT_EQ(d.factor, 0.123456789012345);
    EXPECT_EQ(d.exponent, -3.5);

    RawImageMolDynScaler moldyn(1, 4.25);
    const RawImageMolDynScaler m = roundTrip(moldyn);
    EXPECT_EQ(m.kind, 1);
    EXPECT_EQ(m.factor, 4.25);

    RawImageCalibrationTableScaler table({1.0f, 2.1234567f, 3.0f, 3.0f}, {{0, 0.5f}, {65535, 1.23456789f}});
    const RawImageCalibrationTableScaler t = roundTrip(table);
    // Table and point values are stored with six significant digits: 2.1234567 comes back as
    // 2.12346 and 1.23456789 as 1.23457.
    EXPECT_EQ(t.table, (std::vector<float>{1.0f, 2.12346f, 3.0f, 3.0f}));
    ASSERT_EQ(t.points.size(), 2u);
    EXPECT_EQ(t.points[1].first, 65535);
    EXPECT_EQ(t.points[1].second, 1.23457f);

    std::unique_ptr<RawImageScalerIO> none(makeScalerIO(nullptr));
    // No scaler gives no reader or writer, so a caller has to check for null before using it.
    EXPECT_EQ(none, nullptr);
}

// A caller that gave the C library a comma locale changes nothing: the
// file's "2.5" is two and a half whatever the process's locale.
TEST(ScalerXml, CalibrationTablesReadTheSameWhateverTheCLibrarysLocale)
{
    for (const char* name : kCommaLocales) {
        SCOPED_TRACE(name);
        // Lives to the end of the loop body, so both the reading and the round trip below run
        // under the comma locale.
        const CLibraryNumericLocale comma(name);
        // Without the locale the checks below would pass and prove nothing, so a machine that
        // lacks it fails here.
        ASSERT_TRUE(comma.isSet()) << "scripts/setup makes the locale";

        QDomDocument doc;
        RawImageCalibrationTableScaler stored;
        RawImageCalibrationTableScalerIO(&stored).read(
            parse(doc, "<calib_table><table table_size=\"4\">1 2.5 3.75 -1e-3</table><points count=\"1\">"
                       "<point index=\"7\" value=\"0.25\"/></points></calib_table>"));
        // A parser that followed the locale would stop at the point and read 2.5 as 2.
        EXPECT_EQ(stored.table, (std::vector<float>{1.0f, 2.5f, 3.75f, -0.001f}));
        ASSERT_EQ(stored.points.size(), 1u);
        EXPECT_EQ(stored.points[0], std::make_pair(int32_t(7), 0.25f));

        // These values need no more than six digits, so nothing is lost to rounding and the tables
        // can be compared directly. 1234.75 would also show a thousands separator.
        RawImageCalibrationTableScaler written({0.5f, 1234.75f, 2.125f}, {{3, 1.5f}});
        const RawImageCalibrationTableScaler back = roundTrip(written);
        EXPECT_EQ(back.table, written.table);
        EXPECT_EQ(back.points, written.points);
    }
}

TEST(ScalerXml, TrailingRunIsStoredOnce)
{
    RawImageGrayResponseScaler curve;
    // Rises from 0 to 5535 and then holds 60000 for the remaining 60000 entries.
    for (int i = 0; i < 65536; ++i)
        curve.curve.push_back(static_cast<uint16_t>(i < 5536 ? i : 60000));
    curve.unitFactor = 0.5f;
    QDomElement element;
    const RawImageGrayResponseScaler read = roundTrip(curve, &element);
    const QDomElement table = element.firstChildElement("table");
    EXPECT_EQ(table.attribute("table_size"), QStringLiteral("65536"));
    // The 5536 rising values and one 60000. table_size keeps the full length, and the reader
    // repeats the last value until it is reached.
    EXPECT_EQ(table.attribute("value_count"), QStringLiteral("5537"));
    EXPECT_EQ(table.text().split(' ').size(), 5537);
    EXPECT_EQ(read.curve, curve.curve);
    EXPECT_EQ(read.unitFactor, 0.5f);

    RawImageGrayResponseScaler one;
    one.curve = {7};
    // A single value is its own trailing run and must still be stored once.
    EXPECT_EQ(roundTrip(one, &element).curve, (std::vector<uint16_t>{7}));
    EXPECT_EQ(element.firstChildElement("table").attribute("value_count"), QStringLiteral("1"));

    RawImageGrayResponseScaler empty;
    EXPECT_TRUE(roundTrip(empty, &element).curve.empty());
    EXPECT_EQ(element.firstChildElement("table").attribute("table_size"), QStringLiteral("0"));
}

TEST(ScalerXml, ReaderToleratesOddElements)
{
    QDomDocument doc;
    RawImageGrayResponseScaler gray;
    RawImageGrayResponseScalerIO(&gray).read(
        parse(doc, "<gray_response><table table_size=\"9\"></table></gray_response>"));
    // With no value to repeat, the declared size of 9 gives an empty table and not nine zeros. The
    // missing unit factor reads as 0.
    EXPECT_TRUE(gray.curve.empty());
    EXPECT_EQ(gray.unitFactor, 0.0f);

    RawImageCalibrationTableScaler table;
    RawImageCalibrationTableScalerIO(&table).read(parse(
        doc, "<calib_table><table table_size=\"3\">1  2</table><points count=\"4000000000\">"
             "<point index=\"70000\" value=\"2\"/><point index=\"3\" value=\"x\"/></points></calib_table>"));
    // The double space adds no value, and the missing third entry repeats the last one, 2.
    EXPECT_EQ(table.table, (std::vector<float>{1.0f, 2.0f, 2.0f}));
    // The number of points comes from the elements present; the count attribute of four thousand
    // million is not followed. An index above 65535 and a value that is no number both become 0.
    ASSERT_EQ(table.points.size(), 2u);
    EXPECT_EQ(table.points[0], std::make_pair(int32_t(0), 2.0f));
    EXPECT_EQ(table.points[1], std::make_pair(int32_t(3), 0.0f));

    RawImageDovraScaler dovra(3, 1, 1);
    RawImageDovraScalerIO(&dovra).read(parse(doc, "<dovra mode=\"two\" linear_coeff=\"1e999\"/>"));
    // A mode that is no number gives 0, and a coefficient too large for a double gives 0 instead
    // of infinity. Both replace what the scaler held before.
    EXPECT_EQ(dovra.kind, 0);
    EXPECT_EQ(dovra.factor, 0.0);
}

TEST(ScalerXml, OversizeTablesAreRefused)
{
    QDomDocument doc;
    RawImageGrayResponseScaler gray;
    // One value and the largest unsigned 32-bit size: filling up with the last value would need
    // over four thousand million entries, so the declared size is checked.
    EXPECT_THROW(RawImageGrayResponseScalerIO(&gray).read(
                     parse(doc, "<gray_response><table table_size=\"4294967295\">1</table></gray_response>")),
                 Exception);
    QString many;
    // One value more than the 65536 entries of a full table, while table_size says 1. The values
    // themselves are counted too, whatever the attribute says.
    for (int i = 0; i < 65537; ++i)
        many += QStringLiteral("1 ");
    const QString text = QStringLiteral("<calib_table><table table_size=\"1\">%1</table></calib_table>").arg(many);
    RawImageCalibrationTableScaler table;
    EXPECT_THROW(RawImageCalibrationTableScalerIO(&table).read(parse(doc, text.toLatin1().constData())), Exception);
}

} // namespace
