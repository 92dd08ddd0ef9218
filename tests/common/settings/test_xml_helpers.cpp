/*
 * Checks XML element writers and readers by sending values through real XML text. A writer adds an
 * element named "v" to a fresh document, the document is printed and parsed again, and the
 * matching reader takes the value from the parsed copy, so escaping and number formatting are part
 * of what is compared. Tests of the stored form look at the element's text or attributes instead,
 * and tests of odd input parse hand-written XML and call a reader directly. The expected strings
 * pin the file format. Readers report by their return value whether the element was found, not
 * whether its content made sense.
 */
#include "settings/XmlHelpers.h"

#include "system/Exception.h"
#include "volumes/Path.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <functional>
#include <limits>

namespace {

// Writers append below documentElement(), so the document needs a root before the first write.
QDomDocument newDocument()
{
    QDomDocument doc;
    doc.appendChild(doc.createElement("root"));
    return doc;
}

// The document as a file holds it: written out as text and parsed back.
QDomDocument reparsed(const QDomDocument& doc)
{
    QDomDocument back;
    QString error;
    // A parse failure is recorded but does not stop the test, so the caller goes on with whatever
    // the document holds and its own checks usually fail as well.
    EXPECT_TRUE(back.setContent(doc.toByteArray(1), &error)) << error.toStdString();
    return back;
}

// The input is handed over as bytes, so the parser decodes it as it would a file, as UTF-8 when no
// encoding is declared. Malformed text records a failure and the test carries on.
QDomDocument parse(const char* text)
{
    QDomDocument doc;
    EXPECT_TRUE(doc.setContent(QByteArray(text)));
    return doc;
}

// Writes the value as "v", reparses the document and reads the element into out. Out is normally
// the same as T, but it is deduced from start when one is passed: a quint32 with start 5 is read
// back as an int. start is what out holds before the read, so a value other than the expected one
// exposes a reader that returns true without storing anything.
template <typename T, typename Writer, typename Reader, typename Out = T>
Out roundTrip(const T& value, Writer write, Reader read, Out start = Out())
{
    QDomDocument doc = newDocument();
    write(doc, doc.documentElement(), "v", value);
    const QDomDocument back = reparsed(doc);
    Out out = start;
    EXPECT_TRUE(read(back.documentElement(), "v", &out));
    return out;
}

// The element a writer made, after a trip through text.
template <typename T, typename Writer>
QDomElement written(QDomDocument& holder, const T& value, Writer write)
{
    // The reparsed document goes into the caller's holder, which keeps it alive while the returned
    // element is in use. Another call with the same holder replaces that document, so finish with
    // one element before asking for the next. If the writer added nothing, the result is a null
    // element, whose text and attributes are empty.
    QDomDocument doc = newDocument();
    write(doc, doc.documentElement(), "v", value);
    holder = reparsed(doc);
    return holder.documentElement().firstChildElement("v");
}

} // namespace

// The samples hold what XML would otherwise alter. Markup characters and "]]>" need escaping, and
// a parser turns a plain \r\n or \r into \n, so a carriage return survives only as a character
// reference. The padded sample guards against trimming, and against blanks that the indentation in
// reparsed() could add.
TEST(XmlHelpers, TextRoundTrips)
{
    const QString texts[] = {
        "",
        "plain",
        "<a href=\"x\">&amp; 'quoted' </a> ]]> <!-- c -->",
        "line one\r\nline two\nline three\r",
        "tab\there",
        "  padded  ",
        QString::fromUtf8("Blot \xc3\xbc \xe6\xbc\xa2 \xf0\x9f\x98\x80"),
    };
    for (const QString& text : texts) {
        EXPECT_EQ(roundTrip(text, xmlWriteString, xmlReadString), text) << text.toStdString();
        EXPECT_EQ(roundTrip(text.toStdWString(), xmlWriteWString, xmlReadWString), text.toStdWString());
    }

    // Characters XML cannot carry are left out instead of making the whole
    // document unreadable.
    const QString unsafe = QString("a") + QChar(0) + "b\x01" + "c" + QChar(0xd800) + "d" + QChar(0xffff) + "\x0b";
    // Dropped are U+0000, U+0001, the lone surrogate 0xD800, U+FFFF and U+000B; the letters around
    // them keep their order and join up to "abcd".
    EXPECT_EQ(roundTrip(unsafe, xmlWriteString, xmlReadString), "abcd");
    std::wstring wideUnsafe = L"a";
    // The null is appended as a character, since inside a literal it would end the string.
    wideUnsafe += L'\0';
    // The literal is split because a hex escape takes in the hex digits that follow it: in one
    // piece, \x01 and "cd" would become the single escape \x01cd.
    wideUnsafe += L"b\x01" L"cd\xffff\x0b";
    EXPECT_EQ(roundTrip(wideUnsafe, xmlWriteWString, xmlReadWString), L"abcd");
}

// The stored form is fixed notation with sixteen decimals, padded with zeros, without exponent or
// digit grouping. The double nearest to 0.1 is slightly larger than 0.1, but the excess lies
// beyond the sixteenth decimal, so the text shows plain zeros.
TEST(XmlHelpers, DoublesAreFixedWithSixteenDecimals)
{
    QDomDocument holder;
    EXPECT_EQ(written(holder, 0.1, xmlWriteDouble).text(), "0.1000000000000000");
    EXPECT_EQ(written(holder, -3.0, xmlWriteDouble).text(), "-3.0000000000000000");
    EXPECT_EQ(written(holder, 2.0, xmlWriteDouble).text(), "2.0000000000000000");
    EXPECT_EQ(written(holder, 1234567.5, xmlWriteDouble).text(), "1234567.5000000000000000");

    // From 1 upwards fixed notation carries at least 17 digits and reads back
    // exactly; below, the sixteenth decimal bounds the error.
    const double values[] = {
        0.0, 1.0, -2.5, 3.141592653589793, 123456.78901234567, -9.87654321012345e15, 1e300,
        -std::numeric_limits<double>::max(), 0.1, 1.0 / 3.0, -0.000123456789012345, 1e-20, 4.9e-324,
    };
    for (const double v : values) {
        // The preset 99.0 matters for the tiny values: 1e-20 is written as zeros and comes back as
        // 0, which a default start of 0 would match even if nothing was stored.
        const double back = roundTrip(v, xmlWriteDouble, xmlReadDouble, 99.0);
        // The bound 5e-17 is half a unit of the sixteenth decimal, the most that rounding to
        // sixteen decimals can change.
        if (std::fabs(v) >= 1.0)
            EXPECT_EQ(back, v) << v;
        else
            EXPECT_NEAR(back, v, 5e-17) << v;
    }
}

// Coordinates are stored as attributes in the same sixteen-decimal form as doubles. The float is
// widened first, so 0.1f appears as 0.1000000014901161, the digits of the float and not those of
// 0.1.
TEST(XmlHelpers, SinglePrecisionPoints)
{
    QDomDocument holder;
    const QDomElement element = written(holder, OstrelNative::FloatPoint(0.1f, -2.0f), xmlWritePointFloat);
    EXPECT_EQ(element.attribute("x"), "0.1000000014901161");
    EXPECT_EQ(element.attribute("y"), "-2.0000000000000000");

    // The points cover the largest floats, a repeating fraction, a small value and 2^24 =
    // 16777216, the end of the range in which a float holds each whole number. Exact comparison
    // works because sixteen decimals are far finer than the spacing of floats at these sizes.
    const OstrelNative::FloatPoint points[] = {
        {0.1f, -123456.78f}, {FLT_MAX, -FLT_MAX}, {1.0f / 3.0f, 7.0e-3f}, {0.0f, 16777216.0f},
    };
    for (const auto& p : points)
        EXPECT_EQ(roundTrip(p, xmlWritePointFloat, xmlReadPointFloat), p) << p.x << "," << p.y;

    // A double point is read back in single precision.
    const QPointF back = roundTrip(QPointF(0.1, -1e6 / 3.0), xmlWritePointF, xmlReadPointF);
    // 0.1 comes back as 0.1f widened to double, about 0.10000000149. The last check of this test
    // shows that the writer stores the full double, so the narrowing happens in the reader.
    EXPECT_EQ(back.x(), static_cast<double>(0.1f));
    EXPECT_NE(back.x(), 0.1);
    EXPECT_EQ(back.y(), static_cast<double>(static_cast<float>(-1e6 / 3.0)));
    EXPECT_EQ(written(holder, QPointF(0.1, 2.0), xmlWritePointF).attribute("x"), "0.1000000000000000");
}

TEST(XmlHelpers, Integers)
{
    const qint64 wide[] = {0, 42, -1, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()};
    // The preset 7 is not among the values, so a 0 that comes back must have been read.
    for (const qint64 v : wide)
        EXPECT_EQ(roundTrip(v, xmlWriteInt64, xmlReadInt64, qint64(7)), v);

    QDomDocument holder;
    // The second value is 2^31, the first one that would turn negative if it were printed as a
    // signed int.
    EXPECT_EQ(written(holder, quint32(4294967295u), xmlWriteUInt).text(), "4294967295");
    EXPECT_EQ(written(holder, quint32(2147483648u), xmlWriteUInt).text(), "2147483648");
    // Written unsigned and read as a signed int, 4294967295 keeps its 32 bits and becomes -1. The
    // start value 5 is what makes the result an int.
    EXPECT_EQ(roundTrip(quint32(4294967295u), xmlWriteUInt, xmlReadInt, 5), -1);
    EXPECT_EQ(roundTrip(quint32(1392), xmlWriteUInt, xmlReadInt, 5), 1392);

    // Text that is not a whole number counts as 0, even when it begins with digits as in "12abc",
    // while blanks around a number are ignored. 4294967296 is 2^32, whose low 32 bits are all
    // zero. The reader returns true in each case, because the element exists.
    const std::pair<const char*, int> texts[] = {{"-5", 0}, {"12abc", 0}, {"", 0}, {" 17 ", 17}, {"4294967296", 0}};
    for (const auto& t : texts) {
        const QDomDocument doc = parse((std::string("<root><v>") + t.first + "</v></root>").c_str());
        // Starts at 99 so that an expected 0 has to come from the reader.
        int value = 99;
        EXPECT_TRUE(xmlReadInt(doc.documentElement(), "v", &value));
        EXPECT_EQ(value, t.second) << t.first;
    }
}

// The reader looks at the beginning of the text in any letter case and does not trim it: "trueish"
// counts as true, " true" with its leading blank as false. Numbers and other words give false, so
// "1" is not true here, unlike the flag attribute of the regression settings.
TEST(XmlHelpers, Flags)
{
    QDomDocument holder;
    EXPECT_EQ(written(holder, true, xmlWriteBool).text(), "true");
    EXPECT_EQ(written(holder, false, xmlWriteBool).text(), "false");
    const std::pair<const char*, bool> texts[] = {
        {"true", true}, {"TRUE", true}, {"True", true}, {"trueish", true},
        {"1", false}, {"yes", false}, {"false", false}, {"", false}, {" true", false},
    };
    for (const auto& t : texts) {
        const QDomDocument doc = parse((std::string("<root><v>") + t.first + "</v></root>").c_str());
        // Starts at the opposite of the expected flag, so a reader that stores nothing fails
        // whichever flag is expected.
        bool value = !t.second;
        EXPECT_TRUE(xmlReadBool(doc.documentElement(), "v", &value));
        EXPECT_EQ(value, t.second) << "'" << t.first << "'";
    }
}

TEST(XmlHelpers, PointsSizesAndRectangles)
{
    const QPoint points[] = {{0, 0}, {-7, 2147483647}, {std::numeric_limits<int>::min(), 12}};
    for (const QPoint& p : points)
        EXPECT_EQ(roundTrip(p, xmlWritePoint, xmlReadPoint), p);

    QDomDocument holder;
    const QDomElement invalid = written(holder, QSize(-1, -1), xmlWriteSize);
    // QSize(-1, -1) is what Qt uses for an invalid size. The attributes are written unsigned, so
    // -1 appears as 2^32 - 1 = 4294967295, and reading that into an int gives -1 again.
    EXPECT_EQ(invalid.attribute("width"), "4294967295");
    EXPECT_EQ(invalid.attribute("height"), "4294967295");
    EXPECT_EQ(roundTrip(QSize(-1, -1), xmlWriteSize, xmlReadSize), QSize(-1, -1));
    EXPECT_EQ(roundTrip(QSize(1392, 1040), xmlWriteSize, xmlReadSize), QSize(1392, 1040));

    // "top" carries the bottom edge and "bottom" the top edge.
    const QDomElement rect = written(holder, QRect(10, 20, 30, 40), xmlWriteRect);
    // QRect's right and bottom name the last pixel inside: 10 + 30 - 1 = 39 and 20 + 40 - 1 = 59.
    // So "top" holds 59 and "bottom" holds 20. Writer and reader share this swap; changing one
    // side alone would turn rectangles upside down.
    EXPECT_EQ(rect.attribute("left"), "10");
    EXPECT_EQ(rect.attribute("right"), "39");
    EXPECT_EQ(rect.attribute("top"), "59");
    EXPECT_EQ(rect.attribute("bottom"), "20");
    // The null rectangle, with right and bottom at -1, and the inverted one from (5, 5) to (1, 1)
    // must keep their edges, so neither side may normalise or skip them.
    const QRect rects[] = {QRect(10, 20, 30, 40), QRect(-50, -60, 5, 1), QRect(), QRect(QPoint(5, 5), QPoint(1, 1))};
    for (const QRect& r : rects)
        EXPECT_EQ(roundTrip(r, xmlWriteRect, xmlReadRect, QRect(1, 2, 3, 4)), r);
}

TEST(XmlHelpers, ColoursTransformsAndFonts)
{
    QDomDocument holder;
    const QDomElement colour = written(holder, QColor(1, 2, 3, 4), xmlWriteColor);
    EXPECT_EQ(colour.attribute("r"), "1");
    EXPECT_EQ(colour.attribute("a"), "4");
    for (const QColor& c : {QColor(1, 2, 3, 4), QColor(255, 255, 255), QColor(0, 0, 0, 0)})
        EXPECT_EQ(roundTrip(c, xmlWriteColor, xmlReadColor), c);
    // An HSV colour is compared by its rgba() value, because QColor's equality also compares the
    // colour model, which the stored channels do not carry.
    EXPECT_EQ(roundTrip(QColor::fromHsv(120, 255, 255), xmlWriteColor, xmlReadColor).rgba(),
              QColor::fromHsv(120, 255, 255).rgba());

    // Transforms use short general notation, "1" and "0" here and "-1e+20" further down, not the
    // fixed decimals of doubles and points.
    const QDomElement identity = written(holder, QTransform(), xmlWriteTransform);
    for (const char* name : {"m11", "m22", "m33"})
        EXPECT_EQ(identity.attribute(name), "1") << name;
    for (const char* name : {"m12", "m13", "m21", "m23", "m31", "m32"})
        EXPECT_EQ(identity.attribute(name), "0") << name;
    // All nine entries differ, so two attributes mixed up between writer and reader would show.
    const QTransform general(0.1, -0.2, 0.003, 0.4, 0.5, -1e20, 123.456789012345678, -9.87654321e-5, 1.0000000000000002);
    const QTransform back = roundTrip(general, xmlWriteTransform, xmlReadTransform);
    const double in[9] = {general.m11(), general.m12(), general.m13(), general.m21(), general.m22(),
                          general.m23(), general.m31(), general.m32(), general.m33()};
    const double out[9] = {back.m11(), back.m12(), back.m13(), back.m21(), back.m22(),
                           back.m23(), back.m31(), back.m32(), back.m33()};
    // The tolerance is relative to each entry, because one absolute bound could not serve both
    // -1e20 and -9.87654321e-5.
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(out[i], in[i], std::fabs(in[i]) * 1e-15) << i;
    EXPECT_EQ(written(holder, general, xmlWriteTransform).attribute("m23"), "-1e+20");

    QFont font("Liberation Serif", 13);
    font.setBold(true);
    font.setItalic(true);
    font.setUnderline(true);
    // A font is stored in one attribute as the string of QFont::toString(), and the fonts are
    // compared in that form too.
    EXPECT_EQ(written(holder, font, xmlWriteFont).attribute("fontstr"), font.toString());
    EXPECT_EQ(roundTrip(font, xmlWriteFont, xmlReadFont).toString(), font.toString());
}

TEST(XmlHelpers, RelativeSplines)
{
    // Inserted out of order on purpose. The list keeps its points sorted by t, so the element
    // starts with 0.2 and ends with the point at 0.7, whose s of -0.01 is written as tNorm.
    OstrelNative::ControlPointList points;
    points.insert({0.7, -0.01});
    points.insert({0.2, 0.5});
    points.insert({1.0 / 3.0, 1e-20});
    QDomDocument holder;
    const QDomElement element = written(holder, points, xmlWriteRelSpline);
    EXPECT_EQ(element.elementsByTagName("rel_spline_pt").size(), 3);
    EXPECT_EQ(element.firstChildElement().attribute("tLine"), "0.2");
    EXPECT_EQ(element.lastChildElement().attribute("tNorm"), "-0.01");

    const OstrelNative::ControlPointList back = roundTrip(points, xmlWriteRelSpline, xmlReadRelSpline);
    ASSERT_EQ(back.count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(back.at(i).t, points.at(i).t, 1e-16);
        // s needs a relative tolerance: 1e-20 could be lost entirely and still pass the fixed one
        // used for t.
        EXPECT_NEAR(back.at(i).s, points.at(i).s, std::fabs(points.at(i).s) * 1e-15);
    }

    // Points already in the list stay; every child element counts, whatever its
    // name, and a missing attribute reads as 0.
    const QDomDocument doc = parse("<root><v><rel_spline_pt tLine=\"0.9\" tNorm=\"1\"/>"
                                   "<other tLine=\"0.1\"/>text</v></root>");
    // The document's 0.9 and 0.1 join the 0.5 already present, and the result is ordered 0.1, 0.5,
    // 0.9. The trailing text node adds no point.
    OstrelNative::ControlPointList merged;
    merged.insert({0.5, 0.25});
    EXPECT_TRUE(xmlReadRelSpline(doc.documentElement(), "v", &merged));
    ASSERT_EQ(merged.count(), 3);
    EXPECT_EQ(merged.at(0).t, 0.1);
    EXPECT_EQ(merged.at(0).s, 0.0);
    EXPECT_EQ(merged.at(1).t, 0.5);
    EXPECT_EQ(merged.at(2).s, 1.0);

    const OstrelNative::ControlPointList empty;
    EXPECT_FALSE(written(holder, empty, xmlWriteRelSpline).hasChildNodes());
    // Reading an empty element succeeds and adds nothing, so the list passed as the start value
    // comes back unchanged. That the reader finds the element also proves that the writer creates
    // it for an empty list.
    EXPECT_EQ(roundTrip(empty, xmlWriteRelSpline, xmlReadRelSpline, merged), merged);
}

TEST(XmlHelpers, LongSplinesReadInOneSortOrAreRefused)
{
    // The points of a hand-made document come in any order; up to the bound
    // they are read and ordered with one sort (not one per point: 50,000
    // points took seconds), beyond it the document is refused, without
    // reading further, and the list stays as it was.
    auto splineText = [](int count) {
        // Positions fall from 1.0 towards 0, the reverse of the sorted order, and tNorm holds the
        // index, so a point can still be traced after sorting. Seventeen significant digits carry
        // the positions through the text exactly.
        QByteArray text = "<root><v>";
        for (int i = 0; i < count; ++i)
            text += "<rel_spline_pt tLine=\"" + QByteArray::number(1.0 - double(i) / count, 'g', 17) + "\" tNorm=\""
                    + QByteArray::number(i) + "\"/>";
        return text + "</v></root>";
    };
    // The largest accepted count and the first refused one. The bound applies to the points in the
    // document, not to the resulting list: a full document plus the point already present gives
    // count + 1.
    for (int count : {kMaxRelSplinePoints, kMaxRelSplinePoints + 1}) {
        SCOPED_TRACE(count);
        QDomDocument doc;
        ASSERT_TRUE(doc.setContent(splineText(count)));
        OstrelNative::ControlPointList points;
        points.insert({0.5, -1.0});
        if (count > kMaxRelSplinePoints) {
            EXPECT_THROW(xmlReadRelSpline(doc.documentElement(), "v", &points), OstrelNative::Exception);
            ASSERT_EQ(points.count(), 1);
            continue;
        }
        ASSERT_TRUE(xmlReadRelSpline(doc.documentElement(), "v", &points));
        ASSERT_EQ(points.count(), count + 1);
        for (int i = 1; i < points.count(); ++i)
            ASSERT_LE(points.at(i - 1).t, points.at(i).t) << i;
        // Equal positions keep their order: the point already there first.
        int equal = 0;
        // Stops at the latest at the point inserted at 0.5 above, so the loop cannot run off the
        // end.
        while (points.at(equal).t < 0.5)
            ++equal;
        EXPECT_EQ(points.at(equal).s, -1.0);
        // The document's point with index count / 2 lies at exactly 0.5 when count is even: four
        // points would be at 1, 0.75, 0.5 and 0.25, and index 2 is the match. An odd bound would
        // have no such point, and these checks would need another position.
        EXPECT_EQ(points.at(equal + 1).t, 0.5);
        EXPECT_EQ(points.at(equal + 1).s, count / 2);
    }
}

// As long as the element exists, these readers return true and put a usable value, mostly 0, in
// place of content they cannot take. They return false when the element, the parent, the name or
// the output is missing.
TEST(XmlHelpers, ReadersTreatInputAsHostile)
{
    const QDomDocument doc = parse(
        "<root>"
        "<nested><deep>5</deep></nested>"
        "<v>1.5</v><v>2.5</v>"
        "<garbled>abc</garbled><huge>1e400</huge><nan>nan</nan><inf>-inf</inf><hex>0x10</hex>"
        "<fbig x=\"3.5e38\" y=\"-3.5e38\"/><fmax x=\"3.4e38\" y=\"junk\"/>"
        "<colour r=\"300\" g=\"-5\" b=\"x\"/>"
        "<bare/>"
        "</root>");
    const QDomElement root = doc.documentElement();

    double d = 42.0;
    EXPECT_FALSE(xmlReadDouble(root, "deep", &d)) << "only direct children are seen";
    EXPECT_FALSE(xmlReadDouble(root, "absent", &d));
    EXPECT_EQ(d, 42.0) << "a missing element leaves the output untouched";
    EXPECT_TRUE(xmlReadDouble(root, "v", &d));
    EXPECT_EQ(d, 1.5) << "the first namesake wins";
    for (const char* name : {"garbled", "huge", "nan", "inf", "hex", "bare"}) {
        // Reset in each round, since the one before leaves 0 behind. 1e400 is beyond the range of
        // a double, and nan, -inf and hexadecimal notation are not taken as numbers either.
        d = 42.0;
        EXPECT_TRUE(xmlReadDouble(root, name, &d));
        EXPECT_EQ(d, 0.0) << name;
    }

    OstrelNative::FloatPoint fp(1.0f, 1.0f);
    EXPECT_TRUE(xmlReadPointFloat(root, "fbig", &fp));
    // 3.5e38 exceeds the largest float, about 3.4028e38, and becomes 0 rather than infinity.
    // 3.4e38 below still fits, and the "junk" beside it does not spoil it: each coordinate is
    // judged alone.
    EXPECT_EQ(fp, OstrelNative::FloatPoint(0.0f, 0.0f));
    EXPECT_TRUE(xmlReadPointFloat(root, "fmax", &fp));
    EXPECT_EQ(fp, OstrelNative::FloatPoint(3.4e38f, 0.0f));

    QColor colour(9, 9, 9, 9);
    EXPECT_TRUE(xmlReadColor(root, "colour", &colour));
    // Channels are clamped to 0..255, so 300 gives 255 and -5 gives 0. The unreadable b and the
    // absent a become 0, which makes the colour fully transparent.
    EXPECT_EQ(colour, QColor(255, 0, 0, 0));

    QRect rect(1, 2, 3, 4);
    EXPECT_TRUE(xmlReadRect(root, "bare", &rect));
    // Missing edges read as 0. With inclusive edges that is a rectangle of one pixel at the
    // origin, not the empty QRect().
    EXPECT_EQ(rect, QRect(QPoint(0, 0), QPoint(0, 0)));
    QTransform transform(2, 0, 0, 2, 5, 5);
    EXPECT_TRUE(xmlReadTransform(root, "bare", &transform));
    // The bottom right entry becomes 0 as well, so an element without attributes does not stand
    // for the identity.
    EXPECT_EQ(transform, QTransform(0, 0, 0, 0, 0, 0, 0, 0, 0));
    QString text = "kept";
    EXPECT_TRUE(xmlReadString(root, "bare", &text));
    EXPECT_TRUE(text.isEmpty());

    // Null parents, documents and outputs are refused quietly.
    EXPECT_FALSE(xmlReadString(QDomElement(), "v", &text));
    EXPECT_FALSE(xmlReadDouble(root, "v", nullptr));
    EXPECT_FALSE(xmlReadDouble(root, nullptr, &d));
    QDomDocument none;
    QDomDocument real = newDocument();
    // One write each with a null document, a null parent and a null name; the real root must have
    // no children afterwards.
    xmlWriteDouble(none, real.documentElement(), "v", 1.0);
    xmlWriteRect(real, QDomElement(), "v", QRect());
    xmlWriteString(real, real.documentElement(), nullptr, "x");
    EXPECT_FALSE(real.documentElement().hasChildNodes());
}

// Switches both sources of number formatting to a decimal comma, Qt's default locale and the C
// library's LC_NUMERIC, and checks that the stored text still has a decimal point and no digit
// grouping.
TEST(XmlHelpers, FilesReadTheSameInEveryLocale)
{
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const char* const numeric = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because the string that setlocale returns may be overwritten by the next
    // call.
    const std::string savedNumeric = numeric ? numeric : "C";
    // If this locale is not installed, the call returns null and leaves LC_NUMERIC as it was; the
    // checks then run under Qt's German locale alone.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");

    QDomDocument holder;
    EXPECT_EQ(written(holder, 1234567.25, xmlWriteDouble).text(), "1234567.2500000000000000");
    EXPECT_EQ(written(holder, QTransform(1.5, 0, 0, 1, 1e-7, 2), xmlWriteTransform).attribute("m11"), "1.5");
    EXPECT_EQ(roundTrip(0.5, xmlWriteDouble, xmlReadDouble), 0.5);
    EXPECT_EQ(roundTrip(OstrelNative::FloatPoint(2.5f, -0.25f), xmlWritePointFloat, xmlReadPointFloat),
              OstrelNative::FloatPoint(2.5f, -0.25f));

    // Both settings are process-wide, so they are put back for the tests that follow. The checks
    // above use EXPECT, which carries on after a failure and so reaches these lines; an ASSERT
    // would return early.
    std::setlocale(LC_NUMERIC, savedNumeric.c_str());
    QLocale::setDefault(previous);
}

namespace {

// Each value tries something different: an ordinary one, one with the flag set, an empty label
// with a tiny value, and a label outside ASCII. The name contains markup characters, and the
// values are not sorted, so the tests can also tell whether their order is kept.
OstrelNative::Standard sampleStandard()
{
    OstrelNative::Standard standard(L"Protein <ladder> & \"co\"", 2, 3);
    standard.addValue({L"250 kDa", 250.0f, false});
    standard.addValue({L"0.1", 0.1f, true});
    standard.addValue({L"", 1e-5f, false});
    standard.addValue({L"\u00fc \u6f22", 48502.0f, false});
    return standard;
}

// Takes the points in the order of the outline and leaves out the return to the first one: the 18
// points of the strip below give 18 steps, the last of them closing the outline.
OstrelNative::Lasso lassoOfPoints(const std::vector<OstrelNative::IntPoint>& points)
{
    OstrelNative::Path path;
    for (const OstrelNative::IntPoint& p : points)
        path.append(p);
    return OstrelNative::Lasso(path);
}

} // namespace

// Name, type and units are child elements, and each value is a std_value element with attributes,
// in the order of the list. Values are written in general notation, hence "0.1" and "1e-05".
TEST(XmlHelpers, Standards)
{
    const OstrelNative::Standard standard = sampleStandard();
    QDomDocument holder;
    const QDomElement element = written(holder, standard, xmlWriteStandard);
    EXPECT_EQ(element.firstChildElement("name").text(), "Protein <ladder> & \"co\"");
    EXPECT_EQ(element.firstChildElement("type").text(), "2");
    EXPECT_EQ(element.firstChildElement("units").text(), "3");
    const QDomNodeList entries = element.firstChildElement("std_values").elementsByTagName("std_value");
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries.at(1).toElement().attribute("value"), "0.1");
    EXPECT_EQ(entries.at(1).toElement().attribute("notVisibleInNM"), "1");
    EXPECT_EQ(entries.at(2).toElement().attribute("value"), "1e-05");
    EXPECT_EQ(entries.at(3).toElement().attribute("notVisibleInNM"), "0");

    EXPECT_EQ(roundTrip(standard, xmlWriteStandard, xmlReadStandard), standard);

    // Values are kept to six significant digits.
    OstrelNative::Standard precise(L"p", 1, 1);
    precise.addValue({L"a", 1234567.0f, false});
    // 1234567 is rounded to 1.23457e+06 and comes back as 1234570, while a shorter value such as
    // 48502 survives unchanged.
    EXPECT_EQ(roundTrip(precise, xmlWriteStandard, xmlReadStandard).valueAt(0).value, 1234570.0f);

    const OstrelNative::Standard empty(L"none yet", 1, 2);
    // Without values the std_values element is left out altogether, and the reader accepts its
    // absence.
    EXPECT_TRUE(written(holder, empty, xmlWriteStandard).firstChildElement("std_values").isNull());
    const OstrelNative::Standard emptyBack = roundTrip(empty, xmlWriteStandard, xmlReadStandard);
    EXPECT_EQ(emptyBack, empty);
    EXPECT_TRUE(emptyBack.values().empty());
}

// Reading merges into the standard passed in: absent child elements leave its fields as they are,
// and the values found are appended to those already there.
TEST(XmlHelpers, StandardsReadWhatIsThere)
{
    const QDomDocument doc = parse(
        "<root><s><type>4294967298</type>"
        "<std_values><std_value label=\"x\"/><anything value=\"7.5\" notVisibleInNM=\"2\"/>text</std_values>"
        "<std_values><std_value label=\"ignored\"/></std_values>"
        "</s></root>");
    OstrelNative::Standard standard(L"kept", 1, 4);
    standard.addValue({L"first", 1.0f, false});
    ASSERT_TRUE(xmlReadStandard(doc.documentElement(), "s", &standard));
    EXPECT_EQ(standard.name(), L"kept");
    EXPECT_EQ(standard.type, 2) << "the low 32 bits";
    EXPECT_EQ(standard.units, 4);
    const std::vector<OstrelNative::StandardValue> values = standard.values();
    // One value was there and two are added. Just the first std_values block counts, its child
    // elements are taken whatever their name, and missing attributes give an empty label, 0 or
    // false. The flag "2" reads as true.
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0].label, L"first");
    EXPECT_EQ(values[1].label, L"x");
    EXPECT_EQ(values[1].value, 0.0f);
    EXPECT_FALSE(values[1].notVisibleInNM);
    EXPECT_EQ(values[2].label, L"");
    EXPECT_EQ(values[2].value, 7.5f);
    EXPECT_TRUE(values[2].notVisibleInNM);

    OstrelNative::Standard untouched(L"u", 1, 1);
    EXPECT_FALSE(xmlReadStandard(doc.documentElement(), "absent", &untouched));
    EXPECT_EQ(untouched, OstrelNative::Standard(L"u", 1, 1));
}

TEST(XmlHelpers, LassoSteps)
{
    OstrelNative::Lasso circle;
    OstrelNative::rasterizeCircle(circle, {10, 20}, 3);
    ASSERT_FALSE(circle.isEmpty());
    EXPECT_EQ(roundTrip(circle, xmlWriteLassoSteps, xmlReadLassoSteps), circle);

    // 18 steps: the words as signed decimals, the bounds with "top" and
    // "bottom" swapped like every stored rectangle.
    std::vector<OstrelNative::IntPoint> points;
    // Nine points along y = 0, one at (8, 1) and eight back along y = 1. That makes 8 steps right,
    // 1 down, 8 left and a closing step up.
    for (int32_t x = 0; x <= 8; ++x)
        points.push_back({x, 0});
    points.push_back({8, 1});
    for (int32_t x = 7; x >= 0; --x)
        points.push_back({x, 1});
    OstrelNative::Lasso strip = lassoOfPoints(points);
    ASSERT_EQ(strip.steps().size(), 18u);
    // Moving changes the start and the bounds but not the steps, so the words checked below do not
    // depend on the position.
    ASSERT_TRUE(strip.moveTo({-100, 50}));
    QDomDocument holder;
    const QDomElement element = written(holder, strip, xmlWriteLassoSteps);
    EXPECT_EQ(element.firstChildElement("start").attribute("x"), "-100");
    const QDomElement brect = element.firstChildElement("brect");
    EXPECT_EQ(brect.attribute("left"), QString::number(strip.bounds().left));
    EXPECT_EQ(brect.attribute("top"), QString::number(strip.bounds().bottom));
    EXPECT_EQ(brect.attribute("bottom"), QString::number(strip.bounds().top));
    const QDomElement steps = element.firstChildElement("steps");
    EXPECT_EQ(steps.attribute("stepsCount"), "18");
    // A step takes two bits, the first step in the lowest ones: 0 right, 1 up, 2 left, 3 down. The
    // first word holds 16 steps: eight zeros fill the low half, then one 3 and seven 2s make
    // 0xAAAB in the high half, printed as a negative int. The second word holds the last two
    // steps, 2 | (1 << 2) = 6.
    EXPECT_EQ(steps.text(), QString("%1|6").arg(static_cast<int32_t>(0xAAAB0000u)));
    EXPECT_EQ(roundTrip(strip, xmlWriteLassoSteps, xmlReadLassoSteps, circle), strip);

    // An outline without steps writes its place only; reading it moves the
    // outline there and keeps the steps.
    OstrelNative::Lasso empty;
    ASSERT_TRUE(empty.moveTo({5, 6}));
    const QDomElement place = written(holder, empty, xmlWriteLassoSteps);
    EXPECT_TRUE(place.firstChildElement("steps").isNull());
    EXPECT_FALSE(place.firstChildElement("brect").isNull());
    // The reader starts from the circle, so the expected result is the circle's steps at the place
    // stored by the empty outline.
    OstrelNative::Lasso expected = circle;
    ASSERT_TRUE(expected.moveTo({5, 6}));
    EXPECT_EQ(roundTrip(empty, xmlWriteLassoSteps, xmlReadLassoSteps, circle), expected);
}

// An outline is accepted only if its parts agree: the step count, the number of words, a path that
// returns to its start, and the stored bounds. Otherwise the reader throws.
TEST(XmlHelpers, LassoStepsRefuseBrokenOutlines)
{
    OstrelNative::Lasso circle;
    OstrelNative::rasterizeCircle(circle, {10, 20}, 3);
    QDomDocument holder;
    // Valid steps taken from a real outline, so that in the last broken text it is the bounds that
    // are wrong.
    const QString good = written(holder, circle, xmlWriteLassoSteps).firstChildElement("steps").text();

    const QString start = "<start x=\"0\" y=\"0\"/><brect left=\"0\" right=\"0\" top=\"0\" bottom=\"0\"/>";
    // At 16 steps a word, 1000 steps would need 63 words, and two are given. In the fifth text the
    // word is 0 + 4 + 32 + 192 = 228, which means right, up, left, down: it closes, but runs the
    // other way round from the accepted square below.
    const QString broken[] = {
        start + "<steps stepsCount=\"1000\">0|0</steps>",                 // more steps than words
        start + "<steps stepsCount=\"1000000000000000000\">1</steps>",    // absurd count
        start + "<steps stepsCount=\"-4\">0</steps>",
        start + "<steps stepsCount=\"3\">x|y</steps>",                    // never comes back
        start + "<steps stepsCount=\"4\">" + QString::number(0 | (1 << 2) | (2 << 4) | (3 << 6)) + "</steps>",
        "<start x=\"10\" y=\"20\"/><brect left=\"0\" right=\"1\" top=\"1\" bottom=\"0\"/><steps stepsCount=\"" +
            QString::number(circle.steps().size()) + "\">" + good + "</steps>",  // bounds do not match
    };
    for (const QString& inner : broken) {
        QDomDocument doc;
        ASSERT_TRUE(doc.setContent("<root><v>" + inner + "</v></root>"));
        // Starts as a complete outline, so a reader that alters it before throwing is noticed.
        OstrelNative::Lasso lasso = circle;
        EXPECT_THROW(xmlReadLassoSteps(doc.documentElement(), "v", &lasso), OstrelNative::Exception)
            << inner.toStdString();
        EXPECT_EQ(lasso, circle) << "a refused outline changes nothing";
    }

    // A unit square: right, down, left, up from its top-left corner.
    QDomDocument doc;
    // The word is 12 + 32 + 64 = 108.
    ASSERT_TRUE(doc.setContent(QString("<root><v><start x=\"3\" y=\"4\"/>"
                                       "<brect left=\"3\" right=\"3\" top=\"4\" bottom=\"4\"/>"
                                       "<steps stepsCount=\"4\">%1</steps></v></root>")
                                   .arg(0 | (3 << 2) | (2 << 4) | (1 << 6))));
    OstrelNative::Lasso square;
    ASSERT_TRUE(xmlReadLassoSteps(doc.documentElement(), "v", &square));
    EXPECT_EQ(square.origin(), (OstrelNative::IntPoint{3, 4}));
    // The square encloses the single pixel (3, 4), and the bounds name the first and last pixel
    // inside, so both corners are equal.
    EXPECT_EQ(square.bounds(), (OstrelNative::PixelRect{3, 4, 3, 4}));
    EXPECT_EQ(square.steps().size(), 4u);
    EXPECT_FALSE(xmlReadLassoSteps(doc.documentElement(), "absent", &square));
}

// The three settings are attributes of one element, with the flag stored as 0 or 1. The preset {7,
// true, 7} helps to show a field that the reader leaves out.
TEST(XmlHelpers, RegressionSettings)
{
    const RegressionSettings settings{2, true, 10};
    QDomDocument holder;
    const QDomElement element = written(holder, settings, xmlWriteRegressionSettings);
    EXPECT_EQ(element.attribute("reg_method"), "2");
    EXPECT_EQ(element.attribute("force_through_origin"), "1");
    EXPECT_EQ(element.attribute("units"), "10");
    for (const RegressionSettings& s : {settings, RegressionSettings{}, RegressionSettings{-1, false, 2147483647}})
        EXPECT_EQ(roundTrip(s, xmlWriteRegressionSettings, xmlReadRegressionSettings, RegressionSettings{7, true, 7}), s);

    const QDomDocument doc = parse("<root><q force_through_origin=\"5\" units=\"x\"/></root>");
    RegressionSettings read{1, false, 3};
    EXPECT_TRUE(xmlReadRegressionSettings(doc.documentElement(), "q", &read));
    // Unlike the child elements of a standard, a missing attribute does not keep the old value:
    // reg_method goes from 1 to 0. The unreadable units give 0 as well, and the number 5 counts as
    // a set flag.
    EXPECT_EQ(read, (RegressionSettings{0, true, 0}));
    EXPECT_FALSE(xmlReadRegressionSettings(doc.documentElement(), "absent", &read));
}
