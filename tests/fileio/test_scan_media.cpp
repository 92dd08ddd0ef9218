// Scans on media that come and go: a card or a share may vanish while its
// documents are open. The card here is a FAT file system mounted through FUSE,
// pulled by killing its daemon.
#include "FatMount.h"
#include "ScanDataItemIO.h"
#include "ScanFileFixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

std::vector<std::vector<uint16_t>> channelPixels(const ScanDataItem* document)
{
    std::vector<std::vector<uint16_t>> pixels;
    for (int i = 0; i < document->channelCount(); ++i)
        pixels.push_back(pixelsOf(document->channelImage(i)));
    return pixels;
}

} // namespace

// A scan saved onto the card, or opened from it, keeps every pixel when the
// card is pulled, and is saved again elsewhere.
TEST(ScanOnMedia, PulledCardLeavesEveryPixelAndTheDocumentSavesElsewhere)
{
    for (bool openedFromCard : {false, true}) {
        SCOPED_TRACE(openedFromCard ? "opened from the card" : "saved to the card");
        FatMount card;
        if (!card.isMounted())
            GTEST_SKIP() << card.whyNotMounted().toStdString();

        auto made = std::make_unique<ScanDataItem>(QStringLiteral("gel"));
        made->addChannel(patternImage(256, 128, 3));
        made->addChannel(patternImage(256, 128, 5000));
        const auto pixels = channelPixels(made.get());
        writeScanFileAs(made.get(), card.path(), false);
        std::unique_ptr<ScanDataItem> opened;
        if (openedFromCard)
            opened.reset(readScanFile(card.path(QStringLiteral("gel.scn"))));
        ScanDataItem* document = openedFromCard ? opened.get() : made.get();

        card.pull();
        ASSERT_FALSE(QFileInfo::exists(card.path(QStringLiteral("gel.scn")))) << "the card is still there";
        EXPECT_EQ(channelPixels(document), pixels);

        QTemporaryDir home;
        EXPECT_EQ(messageOf([&] { writeScanFileAs(document, home.path(), false); }), QString());
        EXPECT_EQ(document->filePath(), QDir(home.path()).absoluteFilePath(QStringLiteral("gel.scn")));
        EXPECT_EQ(channelPixels(document), pixels);
        const std::unique_ptr<ScanDataItem> back(readScanFile(document->filePath()));
        EXPECT_EQ(channelPixels(back.get()), pixels);
    }
}
