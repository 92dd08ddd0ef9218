/*
 * Builds text and arrow annotations and sends them through the byte form, the clipboard form and
 * XML, checking that what comes back is equal field by field. The clipboard form wraps the byte
 * form: a count, followed by one length-prefixed record for each annotation. Both refuse bad input
 * whole, leaving a record unchanged and a list empty, while XML reading leaves out single bad
 * annotations and keeps the rest. The manager hands out ids from a rising counter, which also
 * decides whether an update is accepted, so its tests depend on the order of their calls.
 */
#include "document/AnnotationData.h"
#include "document/AnnotationManager.h"

#include <gtest/gtest.h>

#include <QDataStream>
#include <QDomDocument>
#include <QIODevice>

#include <functional>
#include <limits>

namespace {

// The kind is left at the default, text. The quarter turn makes the transform differ from the
// identity, so a lost transform shows.
AnnotationData textAnnotation(int id, const QString& text)
{
    AnnotationData data(id);
    data.setText(text);
    data.setTextPoint(QPointF(12.5, 40.25));
    data.setTransform(QTransform().rotate(90));
    return data;
}

// The text stays at its default, a single blank, which matters in the XML round trip. The
// coordinates are exact in binary, so they survive a trip through decimal text.
AnnotationData arrowAnnotation(int id)
{
    AnnotationData data(id);
    data.setType(AnnotationData::kArrowKind);
    data.setTextColor(QColor(10, 200, 30));
    data.setArrowSize(14.5);
    data.setArrowEnd(QPointF(1.5, 2.5));
    data.setArrowTip(QPointF(100.0, 80.75));
    return data;
}

// Needed because == on two annotations compares the ids alone and would miss a lost field.
void expectSameFields(const AnnotationData& a, const AnnotationData& b)
{
    EXPECT_EQ(a.type(), b.type());
    EXPECT_EQ(a.id(), b.id());
    EXPECT_EQ(a.committed(), b.committed());
    EXPECT_EQ(a.transform(), b.transform());
    EXPECT_EQ(a.textColor(), b.textColor());
    EXPECT_EQ(a.text(), b.text());
    EXPECT_EQ(a.font(), b.font());
    EXPECT_EQ(a.backgroundColor(), b.backgroundColor());
    EXPECT_EQ(a.textPoint(), b.textPoint());
    EXPECT_EQ(a.arrowSize(), b.arrowSize());
    EXPECT_EQ(a.arrowEnd(), b.arrowEnd());
    EXPECT_EQ(a.arrowTip(), b.arrowTip());
}

// Each record in its own QDataStream byte array, behind a count, as the
// clipboard carries them.
QByteArray clipboardOf(qint32 count, const QList<QByteArray>& records)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_6);
    // Written as given, without a look at the records, so a case can state a count that is wrong.
    out << count;
    for (const QByteArray& r : records)
        out << r;
    return data;
}

} // namespace

TEST(AnnotationData, DefaultsAndIdentity)
{
    const AnnotationData data;
    EXPECT_EQ(data.type(), AnnotationData::kTextKind);
    EXPECT_EQ(data.id(), 0);
    EXPECT_TRUE(data.committed());
    EXPECT_EQ(data.text(), QStringLiteral(" "));
    EXPECT_EQ(data.textColor(), QColor(Qt::red));
    EXPECT_EQ(data.font().family(), QStringLiteral("Arial"));
    EXPECT_EQ(data.font().pointSize(), 18);
    EXPECT_EQ(data.backgroundColor(), QColor(0, 0, 0, 0));
    EXPECT_EQ(data.arrowSize(), 10.0);

    // Same id, different text: the same annotation. A copy has no parent.
    QObject owner;
    // The owner is declared first and so destroyed last; the other way round it would delete this
    // local object as its child.
    AnnotationData owned(3, &owner);
    owned.setText(QStringLiteral("a"));
    const AnnotationData copy(owned);
    EXPECT_EQ(copy.parent(), nullptr);
    // 3 equals 3 although the texts differ; below, 4 and 3 differ although the text is the same.
    EXPECT_TRUE(textAnnotation(3, QStringLiteral("b")) == owned);
    EXPECT_FALSE(textAnnotation(4, QStringLiteral("a")) == owned);
}

TEST(AnnotationData, ByteFormRoundTripsEveryField)
{
    AnnotationData text = textAnnotation(7, QStringLiteral("Lane 3 \u00b5g"));
    text.setCommitted(false);
    text.setBackgroundColor(QColor(1, 2, 3, 128));
    for (const AnnotationData& original : {text, arrowAnnotation(2), AnnotationData()}) {
        // Starts with id 99, so the right id can only have come from the bytes.
        AnnotationData read(99);
        ASSERT_TRUE(read.fromByteArray(original.toByteArray()));
        expectSameFields(read, original);
    }

    // The stream format is that of Qt 4.6: big-endian, the kind first.
    const QByteArray bytes = arrowAnnotation(2).toByteArray();
    // The kind 0x00010378 is 66424, an arrow, and the id 2 follows, four bytes each.
    EXPECT_EQ(bytes.left(8), QByteArray::fromHex("0001037800000002"));
}

TEST(AnnotationData, ClipboardRoundTrip)
{
    const QList<AnnotationData> list{textAnnotation(0, QStringLiteral("one")), arrowAnnotation(5)};
    QList<AnnotationData> read;
    ASSERT_TRUE(readAnnotationClipboardData(annotationClipboardData(list), &read));
    ASSERT_EQ(read.count(), 2);
    expectSameFields(read[0], list[0]);
    expectSameFields(read[1], list[1]);

    // A count of 0 is valid data: reading succeeds and empties the list that still held two
    // entries.
    ASSERT_TRUE(readAnnotationClipboardData(annotationClipboardData({}), &read));
    EXPECT_TRUE(read.isEmpty());
}

TEST(AnnotationData, MalformedClipboardDataIsRefusedWhole)
{
    const QByteArray good = textAnnotation(1, QStringLiteral("kept")).toByteArray();
    AnnotationData wrongKind = arrowAnnotation(1);
    wrongKind.setType(12);
    QByteArray shortRecord = good;
    shortRecord.chop(5);

    // The good records ahead of a bad one must be given up with it. The counts are set against the
    // data: 3 announced with 2 present, or a length of 0x7ffffff0 with no byte behind it.
    const std::pair<const char*, QByteArray> cases[] = {
        {"empty", QByteArray()},
        {"count only partly there", QByteArray::fromHex("0000")},
        {"negative count", clipboardOf(-1, {})},
        {"count beyond the data", clipboardOf(0x7fffffff, {good})},
        {"fewer records than counted", clipboardOf(3, {good, good})},
        {"unknown kind", clipboardOf(2, {good, wrongKind.toByteArray()})},
        {"kind just past the item types", [] {
             AnnotationData d;
             d.setType(AnnotationData::kLastItemKind + 1);
             return clipboardOf(1, {d.toByteArray()});
         }()},
        {"record cut short", clipboardOf(2, {good, shortRecord})},
        {"record with trailing bytes", clipboardOf(1, {good + QByteArray("xx")})},
        {"bytes after the last record", clipboardOf(1, {good}) + QByteArray("z")},
        {"record length beyond the data", clipboardOf(1, {}) + QByteArray::fromHex("7ffffff0")},
    };
    for (const auto& c : cases) {
        // Filled beforehand, so a refusal that merely returned false without emptying the list
        // would be caught.
        QList<AnnotationData> read{textAnnotation(9, QStringLiteral("stale"))};
        EXPECT_FALSE(readAnnotationClipboardData(c.second, &read)) << c.first;
        EXPECT_TRUE(read.isEmpty()) << c.first;
    }

    // A refused byte form leaves the record as it was.
    AnnotationData record = textAnnotation(4, QStringLiteral("before"));
    EXPECT_FALSE(record.fromByteArray(shortRecord));
    EXPECT_FALSE(record.fromByteArray(wrongKind.toByteArray()));
    expectSameFields(record, textAnnotation(4, QStringLiteral("before")));
}

TEST(AnnotationManager, UpdateAndDeleteFollowTheIdCounter)
{
    AnnotationManager manager(nullptr);
    // Hands out 0 and 1, which leaves the counter at 2. Storing 2 then moves it to 3, so 4 is
    // still beyond it and is ignored, as is -1. Id 0 is below the counter and accepted though it
    // comes late; 1 was handed out but never stored.
    EXPECT_EQ(manager.nextId(), 0);
    EXPECT_EQ(manager.nextId(), 1);

    manager.mUpdateAnnotation(textAnnotation(2, QStringLiteral("adopted")));   // id == counter: adopted
    manager.mUpdateAnnotation(textAnnotation(4, QStringLiteral("too far")));   // beyond the counter
    manager.mUpdateAnnotation(textAnnotation(-1, QStringLiteral("invalid")));
    manager.mUpdateAnnotation(textAnnotation(0, QStringLiteral("handed out")));
    EXPECT_EQ(manager.ids(), (QList<int>{0, 2}));
    EXPECT_EQ(manager.nextId(), 3);

    manager.mUpdateAnnotation(textAnnotation(2, QStringLiteral("replaced")));
    EXPECT_EQ(manager.annotation(2).text(), QStringLiteral("replaced"));
    EXPECT_EQ(manager.count(), 2);

    manager.mDeleteAnnotation(textAnnotation(7, QString()));
    manager.mDeleteAnnotation(textAnnotation(-1, QString()));
    manager.mDeleteAnnotation(textAnnotation(0, QString()));
    EXPECT_EQ(manager.ids(), (QList<int>{2}));

    // An absent id gives a default text record with id 0.
    const AnnotationData missing = manager.annotation(0);
    EXPECT_EQ(missing.id(), 0);
    EXPECT_EQ(missing.text(), QStringLiteral(" "));
    EXPECT_EQ(manager.nextId(), 4);   // deleted ids are not reused
}

TEST(AnnotationManager, XmlRoundTripRenumbers)
{
    AnnotationManager source(nullptr);
    // Runs until 9 has been handed out, so the ids 4, 7 and 9 used below all lie under the counter
    // and are accepted.
    while (source.nextId() < 9) {
    }
    AnnotationData odd = textAnnotation(9, QStringLiteral("odd kind"));
    // 66430 lies between 66424, which is read as an arrow, and 66435, which is refused; it has to
    // keep its number through the XML.
    odd.setType(66430);
    AnnotationData text = textAnnotation(4, QStringLiteral("first"));
    text.setFont(QFont(QStringLiteral("Courier New"), 11));
    text.setBackgroundColor(QColor(200, 210, 220, 255));
    source.mUpdateAnnotation(text);
    source.mUpdateAnnotation(arrowAnnotation(7));
    source.mUpdateAnnotation(odd);

    QDomDocument doc(QStringLiteral("XML"));
    doc.appendChild(doc.createElement(QStringLiteral("root")));
    source.writeXml(doc);

    AnnotationManager read(nullptr);
    QDomDocument reparsed;
    ASSERT_TRUE(reparsed.setContent(doc.toString(1)));
    read.readXml(reparsed);
    ASSERT_EQ(read.ids(), (QList<int>{0, 1, 2}));
    EXPECT_EQ(read.nextId(), 3);
    // Reading numbers the annotations from 0 in order: 4 becomes 0, 7 becomes 1 and 9 becomes 2.
    const int sourceIds[] = {4, 7, 9};
    for (int i = 0; i < 3; ++i) {
        AnnotationData expected = source.annotation(sourceIds[i]);
        expected.setId(i);
        // The parser drops text that is only blanks, as an arrow's unused one is.
        if (expected.isArrow())
            expected.setText(QString());
        expectSameFields(read.annotation(i), expected);
    }
}

// Two of the five are kept: 66425, without a text and so with the default blank, and 66424, whose
// element name plays no part. The one without a kind, 66423 below the range and 66435 above it are
// skipped and use up no id.
TEST(AnnotationManager, XmlSkipsAnnotationsWithoutAKnownKind)
{
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(QStringLiteral(
        "<root><annotations>"
        "<annotation><text>no kind</text></annotation>"
        "<annotation><type>66425</type></annotation>"
        "<annotation><type>66423</type><text>below</text></annotation>"
        "<anything><type>66424</type><arrow_size>3.5</arrow_size></anything>"
        "<annotation><type>66435</type></annotation>"
        "</annotations></root>")));
    AnnotationManager manager(nullptr);
    manager.readXml(doc);
    ASSERT_EQ(manager.ids(), (QList<int>{0, 1}));
    EXPECT_EQ(manager.annotation(0).text(), QStringLiteral(" "));
    EXPECT_EQ(manager.annotation(1).type(), AnnotationData::kArrowKind);
    EXPECT_EQ(manager.annotation(1).arrowSize(), 3.5);
    EXPECT_EQ(manager.nextId(), 2);
}

namespace {

// The byte form with one byte replaced: the colour model byte of the text
// colour lies after the kind, id, flag and the transform's nine doubles.
QByteArray withTextColorModel(const AnnotationData& data, char model)
{
    QByteArray bytes = data.toByteArray();
    // 4 + 4 + 1 + 72 = 81 bytes come before it, so a change in the size of the fields ahead of the
    // colour moves this offset.
    bytes[4 + 4 + 1 + 9 * 8] = model;
    return bytes;
}

} // namespace

TEST(AnnotationData, RecordsBeyondWhatTheToolsMakeAreRefused)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Relies on the setters and toByteArray() taking values unchecked, so the check under test is
    // the one in reading.
    auto with = [](const std::function<void(AnnotationData&)>& change) {
        AnnotationData data = textAnnotation(1, QStringLiteral("hostile"));
        change(data);
        return data.toByteArray();
    };
    // Two limits are met from just outside: 1001 points against the 1000 accepted below, and one
    // character more than kMaxTextLength. The singular matrix has the determinant 1 * 1 - 1 * 1 =
    // 0 and cannot be inverted.
    const std::pair<const char*, QByteArray> cases[] = {
        {"shear of a million", with([](AnnotationData& d) { d.setTransform(QTransform().shear(1e6, 0)); })},
        {"scaled forty times", with([](AnnotationData& d) { d.setTransform(QTransform::fromScale(40, 40)); })},
        {"singular", with([](AnnotationData& d) { d.setTransform(QTransform(1, 1, 1, 1, 0, 0)); })},
        {"not a number", with([nan](AnnotationData& d) { d.setTransform(QTransform(nan, 0, 0, 1, 0, 0)); })},
        {"perspective", with([](AnnotationData& d) { d.setTransform(QTransform(1, 0, 0.5, 0, 1, 0, 0, 0, 1)); })},
        {"2 GiB pixel font", with([](AnnotationData& d) {
             QFont font = d.font();
             font.setPixelSize(std::numeric_limits<int>::max());
             d.setFont(font);
         })},
        {"point size beyond the size box", with([](AnnotationData& d) {
             QFont font = d.font();
             font.setPointSizeF(1001);
             d.setFont(font);
         })},
        {"overlong text", with([](AnnotationData& d) { d.setText(QString(AnnotationData::kMaxTextLength + 1, 'x')); })},
        {"text point not a number", with([nan](AnnotationData& d) { d.setTextPoint(QPointF(nan, 0)); })},
        {"infinite arrow size", with([](AnnotationData& d) { d.setArrowSize(std::numeric_limits<double>::infinity()); })},
        {"colour model out of range", withTextColorModel(textAnnotation(1, QStringLiteral("x")), '\x55')},
        {"invalid colour", withTextColorModel(textAnnotation(1, QStringLiteral("x")), '\0')},
    };
    for (const auto& c : cases) {
        AnnotationData record = textAnnotation(4, QStringLiteral("before"));
        EXPECT_FALSE(record.fromByteArray(c.second)) << c.first;
        expectSameFields(record, textAnnotation(4, QStringLiteral("before")));
        QList<AnnotationData> pasted;
        EXPECT_FALSE(readAnnotationClipboardData(clipboardOf(1, {c.second}), &pasted)) << c.first;
        EXPECT_TRUE(pasted.isEmpty()) << c.first;
    }

    // The edges of what the tools make still read.
    AnnotationData largest = textAnnotation(2, QStringLiteral("largest"));
    QFont font = largest.font();
    // The largest point size tried that must be accepted; 1001 is refused above.
    font.setPointSize(1000);
    largest.setFont(font);
    largest.setTransform(QTransform().rotate(-90));
    AnnotationData read;
    ASSERT_TRUE(read.fromByteArray(largest.toByteArray()));
    expectSameFields(read, largest);
}

TEST(AnnotationManager, AStoredAnnotationBeyondWhatTheToolsMakeIsLeftOutAndTheRestRead)
{
    AnnotationManager source(nullptr);
    source.mUpdateAnnotation(textAnnotation(0, QStringLiteral("fine")));
    AnnotationData sheared = textAnnotation(1, QStringLiteral("sheared"));
    sheared.setTransform(QTransform().shear(0, 1e6));
    source.mUpdateAnnotation(sheared);
    QDomDocument doc(QStringLiteral("XML"));
    doc.appendChild(doc.createElement(QStringLiteral("root")));
    source.writeXml(doc);

    AnnotationManager target(nullptr);
    // Takes id 0, so the read annotation, also 0 in the source, has to move to 1. The one left out
    // uses no id, which keeps the counter at 2.
    target.mUpdateAnnotation(textAnnotation(0, QStringLiteral("already there")));
    EXPECT_EQ(target.readXml(doc), 1);
    ASSERT_EQ(target.ids(), (QList<int>{0, 1}));
    EXPECT_EQ(target.annotation(0).text(), QStringLiteral("already there"));
    EXPECT_EQ(target.annotation(1).text(), QStringLiteral("fine"));
    EXPECT_EQ(target.nextId(), 2);
}
