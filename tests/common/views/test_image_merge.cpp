// The merge of two documents' images: who may be merged with whom, the sum
// of the two display curves, images of one sensor at different binnings, the
// merged document and the naming of repeated merges.
#include "views/ImageMerge.h"
#include "views/ImageMergeDialog.h"

#include "document/ScanAttribute.h"
#include "document/ScanChannelData.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "document/UndoStack.h"
#include "protocols/Application.h"
#include "protocols/ProtocolSettings.h"

#include "ImageFixtures.h"
#include "ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardItemModel>

#include <functional>
#include <memory>

namespace {

using OstrelNative::ImageTransformParameters;

// Packs a low and a high cut, given as fractions of the image's value range, with a gamma; the
// other fields keep their defaults. On an image up to 65535, a low cut of 0.25 lies at 16384.
ImageTransformParameters display(float low, float high, double gamma)
{
    ImageTransformParameters p;
    p.lowFraction = low;
    p.highFraction = high;
    p.gamma = gamma;
    return p;
}

// Builds a one-channel document whose pixels come from a function of x and y. The image measures
// 0.1 mm per pixel, so 40 x 30 pixels are 4.0 x 3.0 mm unless a test sets another size.
std::unique_ptr<ScanDataItem> documentOf(const QString& name, int32_t width, int32_t height, uint16_t maxValue,
                                         const std::function<uint16_t(int32_t, int32_t)>& value,
                                         const QString& binning = QString())
{
    auto document = std::make_unique<ScanDataItem>(name);
    ScanImage* image = ScanImage::newScanImage(width, height, maxValue, true);
    {
        // The claim lives in its own block, so it is released before the image is set up further
        // and handed to the document.
        OstrelNative::RawImageClaim claim(*image->rawImage());
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                claim.setPixel(x, y, value(x, y));
    }
    image->setSizeMm(width * 0.1f, height * 0.1f);
    image->setUnits("counts");
    // A null string, the default, leaves the attribute out altogether, which is a different case
    // from a binning of "1".
    if (!binning.isNull()) {
        const ScanAttributeInfo info = scanAttributeInfo(AttributeBinning);
        image->setAttribute({info.displayName, info.key, info.type, binning});
    }
    document->addChannel(image);
    // Channel 0 exists only after addChannel(). The full range with gamma 1 makes the display
    // curve a straight line, so a test can work out a merged pixel as value * 32767 / maxValue for
    // each image.
    document->setImageTransform(display(0.0f, 1.0f, 1.0), 0);
    return document;
}

TEST(ImageMerge, DisplayCurveTables)
{
    // Full range, gamma 1: the top value gives 32767, the middle half of it.
    const std::vector<uint16_t> linear = displayCurveTable(0, 65535, 1.0, 65535);
    // The table has one entry for each value from 0 to the maximum, both included, so a pixel
    // value can be used directly as the index.
    ASSERT_EQ(linear.size(), 65536u);
    EXPECT_EQ(linear[0], 0);
    EXPECT_EQ(linear[65535], 32767);
    // 32768 * 32767 / 65535 is 16383.75, so 16384 shows that entries are rounded and not cut off.
    EXPECT_EQ(linear[32768], 16384);
    // low 16384, high 49151, gamma 2: (16384^2 / 32767^2) * 32767 = 8192.25.
    const std::vector<uint16_t> curved = displayCurveTable(16384, 49151, 2.0, 65535);
    // Values at or below the low cut give 0, and values at or above the high cut give the full
    // 32767, so the power is taken only between the cuts.
    EXPECT_EQ(curved[16384], 0);
    EXPECT_EQ(curved[10], 0);
    EXPECT_EQ(curved[32768], 8192);
    EXPECT_EQ(curved[49151], 32767);
    EXPECT_EQ(curved[60000], 32767);
    // A range of no width: everything up to it 0, everything above it full.
    const std::vector<uint16_t> step = displayCurveTable(100, 100, 1.0, 255);
    EXPECT_EQ(step.size(), 256u);
    EXPECT_EQ(step[100], 0);
    EXPECT_EQ(step[101], 32767);
}

TEST(ImageMerge, PixelsAreTheSumOfTheTwoDisplayCurves)
{
    const auto first = LumistoTest::imageFromRows({{0, 32768, 65535}, {65535, 40000, 20000}});
    const auto second = LumistoTest::imageFromRows({{32768, 0, 65535}, {16384, 49151, 10}});
    // The second through low 0.25 (16384), high 0.75 (49151) and gamma 2.
    const auto merged = mergeImages(*first, display(0.0f, 1.0f, 1.0), *second, display(0.25f, 0.75f, 2.0));
    ASSERT_TRUE(merged);
    // Each curve ends at 32767, so two full pixels add up to 65534 and the sum still fits into 16
    // bits.
    EXPECT_EQ(merged->maxValue(), 65535);
    // 40000 * 32767 / 65535 = 19999.69; 20000 -> 9999.85.
    EXPECT_EQ(LumistoTest::pixels(*merged),
              (std::vector<uint16_t>{0 + 8192, 16384 + 0, 32767 + 32767, 32767 + 0, 20000 + 32767, 10000 + 0}));

    // Images of different sizes are not merged pixel by pixel.
    const auto small = LumistoTest::imageFromRows({{1, 2}});
    EXPECT_FALSE(mergeImages(*first, display(0, 1, 1), *small, display(0, 1, 1)));
}

// Follows six documents of one sensor or another through reading the binning, choosing merge
// partners and merging two sizes. The sizes are tied together: 464 * 3 and 696 * 2 both give 1392,
// so changing one document means changing the others with it.
TEST(ImageMerge, BinningDecidesCandidatesAndSizes)
{
    // Binned 3 x 3 from a sensor of 1392 x 1040: 464 x 346 (two rows left over).
    auto binned = documentOf("binned", 464, 346, 65534, [](int32_t x, int32_t y) {
        return static_cast<uint16_t>(x == 0 && y == 0 ? 65534 : 0);
    }, "3");
    // The full sensor: its first two rows are the ones binning drops, and each
    // 3 x 3 block below them holds 2 X + 100 Y.
    auto full = documentOf("full", 1392, 1040, 65534, [](int32_t x, int32_t y) {
        return static_cast<uint16_t>(y < 2 ? 60000 : 2 * (x / 3) + 100 * ((y - 2) / 3));
    });
    auto other = documentOf("other", 1392, 1040, 65535, [](int32_t, int32_t) { return uint16_t(5); }, "1x1");
    auto twice = documentOf("twice", 696, 520, 65535, [](int32_t, int32_t) { return uint16_t(5); }, "2x2");
    auto small = documentOf("small", 100, 100, 65535, [](int32_t, int32_t) { return uint16_t(5); });
    EXPECT_EQ(documentBinning(*binned), 3);
    // -1 stands for a document that carries no binning at all. Both "3" and "2x2" are accepted
    // spellings where there is one.
    EXPECT_EQ(documentBinning(*full), -1);
    EXPECT_EQ(documentBinning(*other), 1);
    EXPECT_EQ(documentBinning(*twice), 2);
    // 346 * 3 is only 1038, so the two rows left over by the binning have to be added back to
    // reach 1040.
    EXPECT_EQ(fullSensorSize(*binned), QSize(1392, 1040));
    EXPECT_EQ(fullSensorSize(*twice), QSize(1392, 1040));

    // An imaging application's binning comes first.
    auto hood = documentOf("hood", 464, 346, 65535, [](int32_t, int32_t) { return uint16_t(5); }, "1");
    auto* application = new OmbrionApplication();
    application->setBinning(3);
    hood->protocolSettings()->setApplication(application);
    // The attribute of this document says 1 and its application says 3, and the 3 wins.
    EXPECT_EQ(documentBinning(*hood), 3);

    const std::vector<ScanDataItem*> open = {binned.get(), full.get(), other.get(), twice.get(), small.get(),
                                             hood.get()};
    // Candidates keep the order of the open list, and the document itself is left out although it
    // is in that list.
    EXPECT_EQ(mergeCandidates(other.get(), open),
              (std::vector<ScanDataItem*>{binned.get(), full.get(), twice.get(), hood.get()}));
    // "other" qualifies through the shared full sensor size, and "hood" through the same size and
    // binning. "full" has the pixel size of "other" but no binning to relate it to a binned image,
    // so it is missing here.
    EXPECT_EQ(mergeCandidates(binned.get(), open), (std::vector<ScanDataItem*>{other.get(), hood.get()}));
    // Binnings 2 and 3 never meet; an image without a binning only meets its own size.
    EXPECT_EQ(mergeCandidates(twice.get(), open), (std::vector<ScanDataItem*>{other.get()}));
    EXPECT_EQ(mergeCandidates(full.get(), open), (std::vector<ScanDataItem*>{other.get()}));
    EXPECT_TRUE(mergeCandidates(small.get(), open).empty());

    // In either order the larger image loses its two rows and is averaged in blocks of 3 x 3.
    for (const bool binnedFirst : {true, false}) {
        // The trace tells which of the two argument orders a failure belongs to.
        SCOPED_TRACE(binnedFirst);
        // The one document without a binning is treated as binning 1 here.
        full->channelImage(0)->setAttribute(
            {scanAttributeInfo(AttributeBinning).displayName, "binning", ScanAttribute::Text, QString("1")});
        auto merged = binnedFirst ? buildMergedDocument(*binned, *full, "m") : buildMergedDocument(*full, *binned, "m");
        ASSERT_TRUE(merged);
        const ScanImage* image = merged->channelImage(0);
        ASSERT_EQ(image->width(), 464);
        ASSERT_EQ(image->height(), 346);
        const OstrelNative::RawImageConstClaim claim(*image->rawImage());
        // With a maximum of 65534 the display curve halves a value exactly. At (10, 20) the full
        // image averages 2 * 10 + 100 * 20 = 2020, which becomes 1010 = 10 + 50 * 20. If the
        // leftover rows were dropped at the bottom instead of the top, the 60000 values would
        // enter the averages. The single bright pixel of the binned image adds 32767 at (0, 0).
        for (int32_t y = 0; y < 346; ++y)
            for (int32_t x = 0; x < 464; ++x)
                ASSERT_EQ(claim.pixel(x, y), (x == 0 && y == 0 ? 32767 : 0) + x + 50 * y) << x << ", " << y;
    }
}

TEST(ImageMerge, TheMergedDocument)
{
    auto gel = documentOf("gel", 4, 3, 65535, [](int32_t x, int32_t y) { return uint16_t(1000 * x + y); });
    auto blot = documentOf("blot", 4, 3, 65535, [](int32_t, int32_t) { return uint16_t(7); });
    // Only the first document gets this size, while the second keeps 0.4 x 0.3 mm, so the 12 x 9
    // mm found later shows that the first one's size is taken over. The colour and the saturation
    // setting below are also set on the first alone.
    gel->channelImage(0)->setSizeMm(12.0f, 9.0f);
    gel->protocolSettings()->setColorString("EtBr");
    gel->protocolSettings()->setShowSaturatedPixels(false);
    auto merged = buildMergedDocument(*gel, *blot, "gel+blot");
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->name(), "gel+blot");
    EXPECT_EQ(merged->description(), "Merged image:\nImage 1: gel\nImage 2: blot");
    EXPECT_EQ(merged->channelCount(), 1);
    const ScanImage* image = merged->channelImage(0);
    EXPECT_EQ(image->units(), "counts");
    EXPECT_FLOAT_EQ(image->widthMm(), 12.0f);
    EXPECT_FLOAT_EQ(image->heightMm(), 9.0f);
    EXPECT_EQ(image->maxValue(), 65535);
    QVariant imager;
    ASSERT_TRUE(image->attribute(AttributeImager, imager));
    EXPECT_EQ(imager.toString(), "Merged Image");
    QVariant date;
    // Only the presence of a date is checked, since no date is set on either source document.
    EXPECT_TRUE(image->attribute(AttributeImageDate, date));
    EXPECT_EQ(merged->channelData(0)->colormapName, "EtBr");
    EXPECT_FALSE(merged->channelData(0)->transform.highlightSaturated);
    // A high cut of 0 counts as a transform that was never set when
    // ImageZoomViewWidget::showChannel() reads it, so the merged channel needs one above 0.
    EXPECT_GT(merged->channelData(0)->transform.highFraction, 0.0f);
    EXPECT_EQ(merged->protocolSettings()->colorString(), "EtBr");
    EXPECT_FALSE(merged->hasLaneFrames() || merged->hasVolumes() || merged->hasAnnotations());
    // Never saved, and counted as modified before anything is done on it.
    EXPECT_TRUE(merged->isNew());
    EXPECT_TRUE(merged->undoStack()->baseUnsaved());
    EXPECT_EQ(merged->undoStack()->count(), 0);
    // 1000 and 7 through the full range: round(499.99) + round(3.4999).
    EXPECT_EQ(LumistoTest::pixels(*image->rawImage())[1], 503);
}

TEST(ImageMerge, RepeatedMergesGetNumberedNames)
{
    auto first = documentOf("gel+blot", 2, 2, 255, [](int32_t, int32_t) { return uint16_t(1); });
    auto second = documentOf("gel+blot [1]", 2, 2, 255, [](int32_t, int32_t) { return uint16_t(1); });
    auto saved = documentOf("gel+blot [2]", 2, 2, 255, [](int32_t, int32_t) { return uint16_t(1); });
    // Documents from documentOf() count as new. Clearing the flag puts this one in the state of a
    // document that was read from a file.
    saved->setIsNew(false);
    EXPECT_EQ(freeDocumentName("gel", {first.get()}), "gel");
    // The plain name is tried first, then [1], [2] and so on until one is free. In the next case
    // the plain name and [1] are held by new documents, while the holder of [2] is not new, so [2]
    // is given out.
    EXPECT_EQ(freeDocumentName("gel+blot", {first.get()}), "gel+blot [1]");
    // A document read from a file does not hold its name.
    EXPECT_EQ(freeDocumentName("gel+blot", {first.get(), second.get(), saved.get()}), "gel+blot [2]");
    EXPECT_FALSE(isDocumentNameFree("gel+blot [1]", {second.get()}));
    EXPECT_TRUE(isDocumentNameFree("gel+blot [2]", {saved.get()}));
}

TEST(ImageMerge, WithoutAnotherImageNothingIsMerged)
{
    // This must exist before mergeImage() is called, so that the message is recorded here and does
    // not wait for a user.
    ScriptedDialogs dialogs;
    auto gel = documentOf("gel", 4, 3, 65535, [](int32_t, int32_t) { return uint16_t(1); });
    EXPECT_FALSE(mergeImage(gel.get(), nullptr));
    // A wrong count ends the test here, before the first message is read by index.
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].kind, DialogHandler::MessageKind::Critical);
    EXPECT_EQ(dialogs.messages()[0].title, "Merge Image");
    EXPECT_EQ(dialogs.lastText(),
              "You need to have another image of the same size open before you can merge this image");
}

TEST(ImageMergeDialog, ListsCandidatesAndNamesTheResult)
{
    auto gel = documentOf("gel", 40, 30, 65535, [](int32_t, int32_t) { return uint16_t(1); });
    auto blot = documentOf("blot", 40, 30, 65535, [](int32_t, int32_t) { return uint16_t(1); });
    auto dye = documentOf("dye", 40, 30, 65535, [](int32_t, int32_t) { return uint16_t(1); });
    // Only this size is replaced, and 80.04 shows the rounding to one decimal. The two candidates
    // keep the 0.1 mm per pixel of documentOf(), hence the 4.0 x 3.0 in their rows.
    gel->channelImage(0)->setSizeMm(80.04f, 60.0f);
    ImageMergeDialog dialog;
    dialog.setDocuments(gel.get(), {blot.get(), dye.get()});
    EXPECT_EQ(dialog.windowTitle(), "Merge Images");
    EXPECT_EQ(dialog.labelText(), "Merge image 'gel (80.0 x 60.0 mm)' with:");
    ASSERT_EQ(dialog.model()->rowCount(), 2);
    EXPECT_EQ(dialog.model()->headerData(0, Qt::Horizontal).toString(), "Name");
    EXPECT_EQ(dialog.model()->headerData(1, Qt::Horizontal).toString(), "Size (mm)");
    EXPECT_EQ(dialog.model()->item(1, 0)->text(), "dye");
    EXPECT_EQ(dialog.model()->item(1, 1)->text(), "4.0 x 3.0");
    EXPECT_FALSE(dialog.model()->item(0, 0)->isEditable());
    // Filling the list selects nothing; the first row becomes selected when the dialog is shown,
    // and from then on the proposed name follows the selection.
    EXPECT_EQ(dialog.selectedIndex(), -1);

    dialog.show();
    QApplication::processEvents();
    EXPECT_EQ(dialog.selectedIndex(), 0);
    EXPECT_EQ(dialog.mergedName(), "gel+blot");
    dialog.selectCandidate(1);
    EXPECT_EQ(dialog.mergedName(), "gel+dye");
    EXPECT_FALSE(dialog.grab().isNull());
}

} // namespace
