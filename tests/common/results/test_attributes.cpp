/*
 * Checks how bands and volumes turn into table columns: titles with units, typed values, their
 * texts, and the stored choice of columns and decimals. The attribute classes give a typed value
 * and a precision for a column id, and DataCell turns those into the text and the sort order;
 * DataTableItem does the same inside a QTableWidget. Since the column settings are stored, tests
 * that read them start with a temporary home. Expected texts with separators rely on a US English
 * default locale, set for the length of a test.
 */
#include "results/BandAttributes.h"
#include "results/DataCell.h"
#include "results/DataTableItem.h"
#include "results/VolumeAttributes.h"

#include "controllers/LaneAndBandController.h"
#include "document/LaneAndBandManager.h"
#include "document/ScanDataItem.h"
#include "document/VolumeManager.h"
#include "settings/FKSettings.h"

#include "model/Band.h"
#include "model/LaneFrame.h"
#include "volumes/Volume.h"

#include "../document/DocumentFixtures.h"
#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QTableWidget>
#include <QVector>

#include <algorithm>

using OstrelNative::Band;
using OstrelNative::LaneFrame;
using OstrelNative::Volume;

namespace {

// Numbers are written in the user's locale; these tests read them in US English.
struct EnglishLocale
{
    EnglishLocale() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    // Returns to the system locale and not to whatever default was set before, so these objects
    // should not be nested.
    ~EnglishLocale() { QLocale::setDefault(QLocale::system()); }
};

// A band on a lane 40 pixels wide. The pointer refers to the band held by the lane inside frame,
// so it is good only as long as this object; a copied object would still point into the first one.
struct BandOnLane
{
    LaneFrame frame{OstrelNative::RectF(0, 0, 400, 100)};
    Band* band = nullptr;

    BandOnLane()
    {
        OstrelNative::Lane* lane = frame.addLane(1, 0.5, 0.5, 40);
        band = lane->addBand(Band(7, 0.1, 0.2, 0.3, *lane));
    }
};

} // namespace

TEST(BandAttributes, TitlesFollowTheStandardAndTheDocument)
{
    TemporaryHome home;
    // No document: the default standard is a protein one in "KDa".
    const BandAttributes plain;
    EXPECT_EQ(plain.columnCount(), 9);
    // A title with a unit carries it in parentheses, and a column without one, such as the band
    // number, shows the bare title.
    EXPECT_EQ(plain.titleWithUnit(BandAttributes::MolecularWeight), "Mol. Wt. (KDa)");
    EXPECT_EQ(plain.titleWithUnit(BandAttributes::BandNumber), "Band No.");
    EXPECT_EQ(plain.titleWithUnit(BandAttributes::BandVolume), "Volume (Int)");
    EXPECT_EQ(plain.longTitle(BandAttributes::LanePercent), "Band percentage of all volume in lane");

    auto document = LumistoTest::documentOnGel(LumistoTest::SyntheticGelOptions());
    LaneAndBandManager* manager = document->laneAndBandManager();
    const int32_t id = document->laneAndBandController()->createLanesManually(3, 0.1f);
    // The standard is set on a copy of the frame, which is then handed back to the manager as an
    // update.
    LaneFrame copy(*manager->findLaneFrame(id));
    OstrelNative::Standard standard(L"ladder", OstrelNative::Standard::NucleicAcidStandard,
                                    OstrelNative::Standard::UnitsBp);
    copy.setStandard(standard);
    manager->mUpdateLaneFrame(&copy);
    manager->setQuantitySettings(0, false, 3);

    // Built after the updates, from the manager. The weight column now follows the nucleic acid
    // standard and is titled in base pairs.
    const BandAttributes adapted(manager);
    EXPECT_EQ(adapted.titleWithUnit(BandAttributes::MolecularWeight), "Base Pairs (bp)");
    EXPECT_EQ(adapted.longTitle(BandAttributes::MolecularWeight), "Base Pairs");
    EXPECT_EQ(adapted.unit(BandAttributes::AbsoluteQuantity), "ng");
}

TEST(BandAttributes, ValuesAndTexts)
{
    TemporaryHome home;
    EnglishLocale locale;
    BandOnLane b;
    b.band->setNumber(3);
    b.band->setLabel(L"p53");
    // Zero is a real position and prints as 0.000. In contrast, a weight of -1 and a relative
    // quantity of 0 both mean that there is no value, and read N/A.
    b.band->setCentroidPosition(0.0);
    b.band->setMwValue(-1.0);
    b.band->setQuantity(12.345);
    b.band->setRelativeQuantity(0.0);
    b.band->setBandPercentage(25.0);
    b.band->setLanePercentage(12.24);
    // A bright band: intensity times width is far beyond 32 bits.
    b.band->setIntensity(4000000000u);
    // The expected volume depends on this width: 4,000,000,000 times 40 is 160,000,000,000. The
    // intensity alone still fits in 32 bits; the product does not.
    ASSERT_EQ(b.band->width(), 40);

    const BandAttributes attributes;
    // Column ids run from 0 to 8, so 9 is the first one past the end and gives an empty text.
    const struct { int id; QString text; } cases[] = {
        {BandAttributes::BandNumber, "3"},
        {BandAttributes::BandLabel, "p53"},
        {BandAttributes::MolecularWeight, "N/A"},
        {BandAttributes::RelativeFront, "0.000"},
        {BandAttributes::BandVolume, "160,000,000,000"},
        {BandAttributes::AbsoluteQuantity, "12.3"},
        {BandAttributes::RelativeQuantity, "N/A"},
        {BandAttributes::BandPercent, "25.0"},
        {BandAttributes::LanePercent, "12.2"},
        {9, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(attributes.valueText(*b.band, c.id), c.text) << c.id;
        // The table shows the same text from the typed value.
        if (c.id < 9) {
            // The text can be made directly or from the typed value with the column's precision,
            // and both ways must agree.
            EXPECT_EQ(DataCell(attributes.attributeValue(*b.band, c.id)).displayText(attributes.precision(c.id)), c.text)
                << c.id;
        }
    }
    EXPECT_EQ(attributes.attributeValue(*b.band, BandAttributes::BandVolume).toULongLong(), 160000000000ull);
    EXPECT_FALSE(attributes.attributeValue(*b.band, 9).isValid());

    // A band without width has no volume.
    LaneFrame frame(OstrelNative::RectF(0, 0, 400, 100));
    OstrelNative::Lane* narrow = frame.addLane(2, 0.5, 0.5, 0);
    Band* flat = narrow->addBand(Band(1, 0.1, 0.2, 0.3, *narrow));
    flat->setIntensity(5000);
    // A width of 0 gives a real volume of 0, which is shown as a number and not as N/A.
    EXPECT_EQ(attributes.valueText(*flat, BandAttributes::BandVolume), "0");
}

TEST(BandAttributes, StoredColumnSettings)
{
    TemporaryHome home;
    EXPECT_EQ(BandAttributes::displayedColumns(), QList<int>({0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(BandAttributes::precisions(), QList<int>({-1, -1, 1, 3, -1, 1, 2, 1, 1}));
    {
        FKSettings settings;
        // Shorter than the columns: the rest keep their defaults.
        settings.setLaneBandTablePrecision({0, 0, 4});
        // Hidden columns may be stored as numbers or as text, so both 4 and "1" take effect, while
        // 99 matches no column. That leaves 0, 2, 3, 5, 6, 7 and 8.
        settings.setLaneBandTableColumnsNotDisplayed({4, QStringLiteral("1"), 99});
        // Longer than the columns: the extra entries are ignored.
        settings.setVolumeTablePrecision(QVector<int>(20, 2).toList());
    }
    // The three stored entries replace the defaults -1, -1 and 1, and the remaining six keep
    // theirs.
    EXPECT_EQ(BandAttributes::precisions(), QList<int>({0, 0, 4, 3, -1, 1, 2, 1, 1}));
    EXPECT_EQ(BandAttributes::displayedColumns(), QList<int>({0, 2, 3, 5, 6, 7, 8}));
    EXPECT_EQ(BandAttributes().precision(BandAttributes::MolecularWeight), 4);
    EXPECT_EQ(VolumeAttributes::precisions(), QVector<int>(14, 2).toList());
}

TEST(VolumeAttributes, ValuesAndTexts)
{
    TemporaryHome home;
    EnglishLocale locale;
    LumistoTest::SyntheticGelOptions options;
    options.width = 400;
    options.height = 300;
    auto document = LumistoTest::documentOnGel(options, 40.0f, 60.0f);
    VolumeManager* manager = document->volumeManager();

    // The label is made from the kind and the number within that kind, so this volume reads B1
    // although its overall number is 2.
    Volume volume(5, Volume::ShapeRectangle, Volume::KindBackground);
    volume.setNumber(2);
    volume.setNumberInKind(1);
    volume.setVolume(1234.6);
    volume.setMeanBorderValue(-3.26);
    volume.setPixelCount(1000);
    volume.setQuantity(-1.0);
    volume.setRelativeQuantity(0.0);
    volume.setMinimum(3);
    volume.setMaximum(4095);
    volume.setStandardDeviation(1.25);

    const VolumeAttributes attributes(manager);
    EXPECT_EQ(attributes.titleWithUnit(VolumeAttributes::Area), "Area (mm2)");
    // The mean is volume over pixel count, 1234.6 / 1000, shown as 1.2. The area is 1000 pixels of
    // 0.02 square millimetres, so 20.0. A relative quantity of 0 prints as 0.00 here, whereas for
    // a band it reads N/A.
    const struct { int id; QString text; } cases[] = {
        {VolumeAttributes::VolumeNumber, "2"},
        {VolumeAttributes::VolumeLabel, "B1"},
        {VolumeAttributes::VolumeType, "Background"},
        {VolumeAttributes::VolumeQuantity, "1,235"},
        // Local background: the volume's own, even when negative.
        {VolumeAttributes::MeanBackground, "-3.3"},
        {VolumeAttributes::AbsoluteQuantity, "N/A"},
        {VolumeAttributes::RelativeQuantity, "0.00"},
        {VolumeAttributes::PixelCount, "1,000"},
        {VolumeAttributes::MaxValue, "4,095"},
        {VolumeAttributes::MeanValue, "1.2"},
        // 0.1 mm by 0.2 mm pixels.
        {VolumeAttributes::Area, "20.0"},
        {14, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(attributes.valueText(manager, volume, c.id), c.text) << c.id;

    // Global background without background volumes: none.
    manager->setBackgroundMethod(VolumeManager::GlobalBackground);
    // For the global background -1 means that there is none, unlike the local value above, where a
    // negative number is shown as it is.
    manager->setGlobalBackground(-1.0);
    EXPECT_EQ(attributes.valueText(manager, volume, VolumeAttributes::MeanBackground), "N/A");
    // Without a manager what needs one is not known.
    EXPECT_EQ(attributes.valueText(nullptr, volume, VolumeAttributes::Area), "N/A");
    EXPECT_EQ(attributes.valueText(nullptr, volume, VolumeAttributes::AdjustedVolume), "N/A");
    // Kind 7 has no type name, so the value is invalid and not some default text.
    volume.setKind(7);
    EXPECT_FALSE(attributes.attributeValue(manager, volume, VolumeAttributes::VolumeType).isValid());
}

TEST(DataCell, SortOrderIsTotalWithTextsAmongNumbers)
{
    EnglishLocale locale;
    // Numbers by value; a text among numbers counts as 0 after the numbers equal to it.
    std::vector<DataCell> cells = {DataCell(5.5), DataCell(QStringLiteral("N/A")), DataCell(-2),
                                   DataCell(0.0),  DataCell(QStringLiteral("A")),  DataCell(qulonglong(1) << 40)};
    // In the input "N/A" stands before "A", and a stable sort would keep that order if the two
    // compared equal. Finding "A" first shows that texts are also ordered among themselves.
    std::stable_sort(cells.begin(), cells.end(), [](const DataCell& a, const DataCell& b) { return a.lessThan(b); });
    QStringList order;
    // The precision applies to the floating-point cells. Whole numbers show no decimals, so -2
    // stays "-2" and 2 to the 40th power gets only its thousands separators.
    for (const DataCell& cell : cells)
        order << cell.displayText(1);
    EXPECT_EQ(order, QStringList({"-2", "0.0", "A", "N/A", "5.5", "1,099,511,627,776"}));
    // Sorting requires a strict order, in which no cell is less than itself.
    for (const DataCell& a : cells)
        EXPECT_FALSE(a.lessThan(a));
}

TEST(DataTableItem, NumbersShowWithTheirPrecisionAndSortByValue)
{
    // The table takes ownership of the items set into it, so they are not deleted here.
    QTableWidget table(4, 1);
    auto* mw = new DataTableItem(1, 10);
    mw->setData(Qt::DisplayRole, 12.345);
    auto* missing = new DataTableItem(1, 11);
    missing->setData(Qt::DisplayRole, QStringLiteral("N/A"));
    auto* count = new DataTableItem(-1, 12);
    count->setData(Qt::DisplayRole, 7);
    auto* small = new DataTableItem(1, 13);
    small->setData(Qt::DisplayRole, 9.0);
    table.setItem(0, 0, mw);
    table.setItem(1, 0, missing);
    table.setItem(2, 0, count);
    table.setItem(3, 0, small);
    EXPECT_EQ(mw->text(), "12.3");
    EXPECT_EQ(count->text(), "7");
    // The item keeps the full value and rounds only for display, so raising the precision from 1
    // to 3 brings back 12.345.
    mw->setData(DataTableItem::PrecisionRole, 3);
    EXPECT_EQ(mw->text(), "12.345");
    EXPECT_EQ(mw->itemId(), 10);

    // Sorted as text, "9.0" would come ahead of "12.345" in descending order. By value 12.345
    // leads, and N/A, which counts as 0, comes last.
    table.sortItems(0, Qt::DescendingOrder);
    QStringList order;
    for (int r = 0; r < 4; ++r)
        order << table.item(r, 0)->text();
    EXPECT_EQ(order, QStringList({"12.345", "9.0", "7", "N/A"}));
}
