/*
 * Tests the list of volumes a VolumeManager keeps: changes to it and the volumeModified signals
 * they send, its XML form, and the measuring of pixels. Helpers build volumes of three shapes, add
 * them while running the manager's id counter along, and pass written XML through text so that
 * reading starts from a fresh parse. The tests before the last use managers without a document;
 * the last supplies an image and checks the sums. Reading gives volumes new ids, so comparisons go
 * by position in the list.
 */
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "document/VolumeManager.h"

#include "image/RawImage.h"

#include "volumes/Lasso.h"
#include "VolumeFixtures.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using OstrelNative::IntPoint;
using OstrelNative::Volume;

namespace {

Volume roundVolume(int id, int kind, int x, int y, int radius)
{
    Volume v(id, Volume::ShapeRound, kind);
    v.moveTo({x, y});
    v.setRadius(radius);
    return v;
}

// The four corners are listed without repeating the first, so closing the outline is left to
// fromPolygon. No moveTo follows: the position is the one the outline brings.
Volume freehandVolume(int id)
{
    OstrelNative::Lasso outline;
    outline.fromPolygon({IntPoint{10, 10}, IntPoint{20, 10}, IntPoint{20, 16}, IntPoint{10, 16}});
    Volume v(id, Volume::ShapeFreehand, Volume::KindBackground);
    v.setOutline(outline);
    return v;
}

// Three volumes of every shape with ids 3, 8 and 12.
QList<Volume> sampleVolumes()
{
    Volume rect = LumistoTest::rectangleVolume(5, 30, 12, 7, 17.5);
    rect.setId(3);
    // The accented letter makes the round trips cover text outside ASCII.
    rect.setLabel(L"lane \u00e9");
    rect.setReference(true);
    Volume round = roundVolume(8, Volume::KindStandard, 40, 40, 6);
    round.setQuantity(2.75);
    return {rect, round, freehandVolume(12)};
}

QDomDocument parsed(const QString& text)
{
    QDomDocument doc;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns one. After a failed parse the caller still gets a document.
    EXPECT_TRUE(doc.setContent(text)) << text.toStdString();
    return doc;
}

QDomDocument writtenBy(const VolumeManager& manager)
{
    QDomDocument doc(QStringLiteral("XML"));
    // The manager hangs its elements under the document element, so a root has to exist before
    // writeXml runs.
    doc.appendChild(doc.createElement(QStringLiteral("root")));
    manager.writeXml(doc);
    return parsed(doc.toString(1));
}

void addAll(VolumeManager& manager, const QList<Volume>& volumes)
{
    for (const Volume& v : volumes) {
        // nextId hands out a number and moves on, so the empty loop uses up ids until the volume's
        // own is taken. For ids 3, 8 and 12 the calls return 0 to 3, then 4 to 8, then 9 to 12.
        while (manager.nextId() < v.id()) {
        }
        ASSERT_TRUE(manager.mAddVolume(v));
    }
}

} // namespace

TEST(VolumeManager, StoreOperationsAndTheirSignals)
{
    VolumeManager manager(nullptr);
    QSignalSpy spy(&manager, &VolumeManager::volumeModified);
    // Reads the id carried by each recorded signal, then empties the spy, so that a check sees
    // only what was sent since the previous call.
    const auto emitted = [&spy] {
        QList<int> ids;
        for (const QList<QVariant>& args : spy)
            ids << args.at(0).toInt();
        spy.clear();
        return ids;
    };

    EXPECT_TRUE(manager.mAddVolume(roundVolume(5, Volume::KindUnknown, 10, 10, 3)));
    EXPECT_EQ(emitted(), QList<int>{5});
    // An id already in the list is refused without a signal, and the first volume stays as it was:
    // its kind is still unknown.
    EXPECT_FALSE(manager.mAddVolume(roundVolume(5, Volume::KindStandard, 1, 1, 1)));
    EXPECT_EQ(emitted(), QList<int>{});
    EXPECT_EQ(manager.volumeCount(), 1);
    EXPECT_EQ(manager.volume(0)->kind(), Volume::KindUnknown);

    // Both deletions fail, but differently: the negative id sends no signal, while the absent id 9
    // still sends -1.
    EXPECT_FALSE(manager.mDeleteVolume(-1));
    EXPECT_EQ(emitted(), QList<int>{});
    EXPECT_FALSE(manager.mDeleteVolume(9));
    EXPECT_EQ(emitted(), QList<int>{-1});

    // A replace recalculates twice: once for the removal, once with the id.
    Volume changed = *manager.findVolume(5);
    changed.setRadius(8);
    EXPECT_TRUE(manager.mUpdateVolume(&changed));
    EXPECT_EQ(emitted(), (QList<int>{-1, 5}));
    EXPECT_EQ(manager.findVolume(5)->radius(), 8);
    // The argument points at the very entry the replace takes out, so its contents have to be
    // copied before the removal.
    EXPECT_TRUE(manager.mUpdateVolume(manager.findVolume(5)));   // a volume of the list itself
    // Called only to empty the spy for the next check.
    emitted();
    EXPECT_FALSE(manager.mUpdateVolume(nullptr));
    Volume absent = roundVolume(6, Volume::KindUnknown, 1, 1, 1);
    EXPECT_FALSE(manager.mUpdateVolume(&absent));
    // One check covers both failed updates: the null pointer and the absent id leave a single -1
    // between them, and no signal with an id, since nothing is added.
    EXPECT_EQ(emitted(), QList<int>{-1});

    EXPECT_EQ(manager.volume(-1), nullptr);
    EXPECT_EQ(manager.volume(manager.volumeCount()), nullptr);

    manager.setBackgroundMethod(VolumeManager::LocalBackground);
    manager.setQuantitySettings(0, false, 0);
    // Settings equal to those in force send nothing. The two real changes below send -1 each, as
    // they concern no single volume.
    EXPECT_EQ(emitted(), QList<int>{});
    manager.setBackgroundMethod(VolumeManager::GlobalBackground);
    manager.setQuantitySettings(0, true, 0);
    EXPECT_EQ(emitted(), (QList<int>{-1, -1}));
}

TEST(VolumeManager, XmlRoundTripRenumbers)
{
    VolumeManager source(nullptr);
    // These settings differ from those of a new manager, so a reader that skipped them would fail
    // the comparisons below.
    source.setBackgroundMethod(VolumeManager::GlobalBackground);
    source.setQuantitySettings(2, true, 4);
    addAll(source, sampleVolumes());

    const QDomDocument doc = writtenBy(source);
    // Analysis settings and volumes side by side under the document element.
    EXPECT_FALSE(doc.documentElement().firstChildElement(QStringLiteral("volume_analysis")).isNull());
    EXPECT_FALSE(doc.documentElement().firstChildElement(QStringLiteral("volumes")).isNull());

    VolumeManager read(nullptr);
    ASSERT_TRUE(read.readXml(doc));
    EXPECT_EQ(read.backgroundMethod(), VolumeManager::GlobalBackground);
    EXPECT_EQ(read.quantitySettings(), source.quantitySettings());
    ASSERT_EQ(read.volumeCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(read.volume(i)->id(), i);
        // Equality holds although the ids are 3, 8 and 12 on one side and 0, 1 and 2 on the other,
        // so the operator must leave the id out.
        EXPECT_TRUE(*read.volume(i) == *source.volume(i)) << i;
    }
    EXPECT_EQ(read.nextId(), 3);

    // The volume clipboard carries the same elements.
    QList<Volume> pasted;
    ASSERT_TRUE(readVolumeClipboardData(volumeClipboardData(source.volumes()), &pasted));
    ASSERT_EQ(pasted.count(), 3);
    for (int i = 0; i < 3; ++i) {
        // Pasted volumes carry -1 instead of an id; numbering them is left to whoever adds them to
        // a manager.
        EXPECT_EQ(pasted[i].id(), -1);
        EXPECT_TRUE(pasted[i] == *source.volume(i)) << i;
    }
}

TEST(VolumeManager, XmlReadingRules)
{
    VolumeManager manager(nullptr);
    const Volume freehand = freehandVolume(0);
    QDomDocument lassoDoc(QStringLiteral("XML"));
    lassoDoc.appendChild(lassoDoc.createElement(QStringLiteral("root")));
    writeVolumeXml(freehand, lassoDoc, lassoDoc.documentElement());
    QString lassoXml = lassoDoc.toString(-1);
    // Cuts the bare lasso element out of the written text. The 8 is the length of the closing tag,
    // which has to stay in the result.
    lassoXml = lassoXml.mid(lassoXml.indexOf(QStringLiteral("<lasso")));
    lassoXml = lassoXml.left(lassoXml.indexOf(QStringLiteral("</lasso>")) + 8);

    // Four elements give three volumes. The one without a shape takes up neither an index nor an
    // id, so the round volume becomes number 0.
    ASSERT_TRUE(manager.readXml(parsed(QStringLiteral(
        "<root><volume_analysis><background_method>0</background_method></volume_analysis><volumes>"
        "<volume><type>1</type></volume>"                                       // no shape: passed over
        "<volume><shape>1</shape><type>2</type><radius>4</radius></volume>"     // standard without quantity
        "<volume><shape>0</shape><type>0</type><quantity>5</quantity></volume>" // quantity of an unknown
        "<volume><shape>2</shape><type>1</type><position x=\"300\" y=\"300\"/>%1</volume>"
        "</volumes></root>").arg(lassoXml))));
    EXPECT_EQ(manager.backgroundMethod(), VolumeManager::GlobalBackground);
    ASSERT_EQ(manager.volumeCount(), 3);
    // A quantity of -1 means none: the standard names none, and the 5 given for the unknown kind
    // is dropped.
    EXPECT_EQ(manager.volume(0)->quantity(), -1.0);
    EXPECT_EQ(manager.volume(1)->quantity(), -1.0);
    // The outline's own start wins over the position.
    EXPECT_EQ(manager.volume(2)->position(), freehand.position());
    EXPECT_EQ(manager.nextId(), 3);

    // Volumes placed inside the analysis element are not read.
    VolumeManager misplaced(nullptr);
    ASSERT_TRUE(misplaced.readXml(parsed(QStringLiteral(
        "<root><volume_analysis><volumes><volume><shape>0</shape></volume></volumes></volume_analysis></root>"))));
    EXPECT_EQ(misplaced.volumeCount(), 0);
}

TEST(VolumeManager, AVolumeOfAShapeNoVolumeHasIsLeftOutAndTheOthersRead)
{
    // As one without a shape: the document keeps every other volume. A kind
    // is taken as it stands.
    const QString volumes = QStringLiteral("<volume><shape>1</shape><radius>3</radius></volume>"
                                           "<volume><shape>3</shape><radius>5</radius></volume>"
                                           "<volume><shape>4294967295</shape></volume>"
                                           "<volume><shape>0</shape><type>3</type></volume>");
    VolumeManager manager(nullptr);
    // 4294967295 is the largest unsigned 32-bit number and would turn into -1 in a signed int, so
    // testing only the upper bound after such a conversion would let it through.
    ASSERT_TRUE(manager.readXml(parsed(QStringLiteral("<root><volumes>%1</volumes></root>").arg(volumes))));
    ASSERT_EQ(manager.volumeCount(), 2);
    EXPECT_EQ(manager.volume(0)->shape(), Volume::ShapeRound);
    EXPECT_EQ(manager.volume(0)->radius(), 3);
    EXPECT_EQ(manager.volume(1)->shape(), Volume::ShapeRectangle);
    EXPECT_EQ(manager.volume(1)->kind(), 3);
    EXPECT_EQ(manager.nextId(), 2);
}

TEST(VolumeManager, MalformedVolumeXmlIsRefusedWhole)
{
    const QString good = QStringLiteral("<volume><shape>1</shape><radius>3</radius></volume>");
    const std::pair<const char*, QString> cases[] = {
        {"step count beyond the words",
         "<volume><shape>2</shape><lasso><start x=\"0\" y=\"0\"/><brect left=\"0\" top=\"0\" right=\"0\" "
         "bottom=\"0\"/><steps stepsCount=\"40\">-1869573949</steps></lasso></volume>"},
        {"outline that does not close",
         "<volume><shape>2</shape><lasso><start x=\"0\" y=\"0\"/><brect left=\"0\" top=\"0\" right=\"0\" "
         "bottom=\"0\"/><steps stepsCount=\"3\">0</steps></lasso></volume>"},
    };
    for (const auto& c : cases) {
        VolumeManager manager(nullptr);
        // The manager starts with volume 0 and its counter at 1. The refused read must leave both,
        // which is why the spy is attached only after this addition.
        addAll(manager, {roundVolume(0, Volume::KindUnknown, 9, 9, 2)});
        QSignalSpy spy(&manager, &VolumeManager::volumeModified);
        // A sound volume and changed settings stand before the bad outline, so a reader that
        // applied things as it went would leave traces of them.
        const QString text = QStringLiteral(
                                 "<root><volume_analysis><background_method>0</background_method>"
                                 "<quantity_setting reg_method=\"2\" force_through_origin=\"1\" units=\"3\"/>"
                                 "</volume_analysis><volumes>%1%2</volumes></root>")
                                 .arg(good, c.second);
        EXPECT_FALSE(manager.readXml(parsed(text))) << c.first;
        EXPECT_EQ(manager.volumeCount(), 1) << c.first;
        EXPECT_EQ(manager.backgroundMethod(), VolumeManager::LocalBackground) << c.first;
        EXPECT_EQ(manager.quantitySettings(), RegressionSettings()) << c.first;
        EXPECT_EQ(manager.nextId(), 1) << c.first;
        EXPECT_EQ(spy.count(), 0) << c.first;

        // The list starts with an entry to show that a failed paste empties it and does not merely
        // leave it alone.
        QList<Volume> pasted{roundVolume(4, 0, 1, 1, 1)};
        const QString clip = QStringLiteral("<root><volumes>%1%2</volumes></root>").arg(good, c.second);
        EXPECT_FALSE(readVolumeClipboardData(clip.toUtf8(), &pasted)) << c.first;
        EXPECT_TRUE(pasted.isEmpty()) << c.first;
    }

    QList<Volume> pasted;
    EXPECT_FALSE(readVolumeClipboardData("not xml <", &pasted));
    // Well-formed XML without a volumes element is refused here, whereas readXml accepts a
    // document that has none under its root.
    EXPECT_FALSE(readVolumeClipboardData("<root/>", &pasted));
}

TEST(VolumeManager, MeasuresTheFirstChannelOfItsDocument)
{
    ScanDataItem document(QStringLiteral("volumes"));
    VolumeManager manager(&document);
    Volume square = LumistoTest::rectangleVolume(3, 6, 3, 3, 0.0);
    square.setId(manager.nextId());

    // Without an image nothing is measured.
    ASSERT_TRUE(manager.mAddVolume(square));
    EXPECT_FALSE(manager.volume(0)->statisticsValid());

    ScanImage* image = ScanImage::newScanImage(9, 9, 65535, true);
    {
        // The claim ends with this block, before the document takes the image and the manager
        // reads its pixels.
        OstrelNative::RawImageClaim claim(*image->rawImage());
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 9; ++x)
                claim.setPixel(x, y, x >= 3 && x < 6 && y >= 3 && y < 6 ? 100 : 10);
    }
    document.addChannel(image);
    manager.recalculate(-1, true);
    // Nine pixels of 100 give 900. The border around the square has a mean of 10, so the local
    // background takes off 9 times 10 and leaves 810.
    EXPECT_EQ(manager.volume(0)->volume(), 900.0);
    EXPECT_EQ(manager.adjustedVolume(*manager.volume(0)), 810.0);

    // A document read from XML measures its volumes anew from the pixels.
    VolumeManager read(&document);
    ASSERT_TRUE(read.readXml(writtenBy(manager)));
    ASSERT_EQ(read.volumeCount(), 1);
    EXPECT_TRUE(read.volume(0)->statisticsValid());
    EXPECT_EQ(read.volume(0)->volume(), 900.0);
    EXPECT_EQ(read.volume(0)->meanBorderValue(), 10.0);
}
