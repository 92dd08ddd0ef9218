/*
 * Tests how scan documents are written to their container files and read back, and how their
 * thumbnail pictures are made. Most tests save a document built in memory into a temporary folder,
 * read it with readScanFile and compare the two. Others change the header XML, the raw bytes, the
 * folder, the mount or the process limits between those steps, and check both the text of the
 * refusal and what is left on disk and in memory. Each test builds its own files, so none depends
 * on another, but the process-wide settings that some of them change must be put back before the
 * next one runs.
 */
#include "ContainerParser.h"
#include "MIMEFile.h"
#include "ProtocolIO.h"
#include "ScanDataItemIO.h"
#include "ScanFileFixtures.h"
#include "ScanImageIO.h"
#include "Thumbnail.h"
#include "image/ImageColormap.h"
#include "image/ImageTransform.h"
#include "image/RawImageScaler.h"
#include "saving/FileLock.h"
#include "saving/FileVersion.h"
#include "saving/SaveTexts.h"

#include "OnBusyLock.h"
#include "SaveFaults.h"
#include "TestMounts.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QSet>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using OstrelNative::RawImageClaim;

// A scan file whose header XML holds the given elements and whose channel
// parts are written from the images; editImage may change each image header.
void writeScanWithHeader(const QString& path, const QString& headerElements, const std::vector<ScanImage*>& images,
                         const std::function<void(QDomDocument&)>& editImage = {})
{
    // Nothing reaches the path before writeFile at the end. The parts are first built as a tree in
    // memory, which is why editImage can still change a header after the channel has been written
    // into it.
    MIMEFile out;
    out.openForWrite(path);
    MIMEFileEntity* root = out.createRoot("Lumisto Image File", MIMEFileEnums::RankMiddle);
    QDomDocument* header = root->addXml("ItemHeaderTag", MIMEFileEnums::RankFirst)->document();
    // Replaces the whole document that addXml made, so the header holds exactly the elements given
    // and nothing the program would add. If the XML does not parse, the assertion returns from
    // this helper before writeFile; gtest allows that only because the helper returns void.
    ASSERT_TRUE(header->setContent(QStringLiteral("<!DOCTYPE XML><root>%1</root>").arg(headerElements)));
    for (std::size_t i = 0; i < images.size(); ++i) {
        // The parts are numbered from 0, which is how the reader pairs them with the header's
        // channels: one image gives ScanImageTag0 only.
        MIMEFileEntity* part = root->addMultipart("ScanImageTag" + QByteArray::number(int(i)), 0);
        ScanImageIO().writeChannel(images[i], part);
        // Only the header XML is open to the edit. The pixel part keeps the bytes of the image
        // passed in, so a test can make the two disagree, as with a header height of 3 over the
        // pixels of 2 rows.
        if (editImage)
            editImage(*part->find("ImageHeader")->document());
    }
    out.writeFile(path);
}

std::unique_ptr<ScanDataItem> readBack(const QString& path)
{
    // The raw pointer from readScanFile belongs to the caller. Wrapping it here keeps a test that
    // stops at a failed assertion from leaking the document.
    return std::unique_ptr<ScanDataItem>(readScanFile(path));
}

// Sets values that can be told apart for nearly every stored field, then compares the document
// read with the one in memory. A new stored field needs a value here and a check in the loop
// below, or its loss would go unnoticed.
TEST(ScanFile, SavedDocumentReadsBackEqual)
{
    QTemporaryDir dir;
    // The dot in the name matters: the suffix must be added after ".2024" and not replace it,
    // giving gel.2024.scn, and reading must cut off only the last suffix again.
    auto saved = std::make_unique<ScanDataItem>(QStringLiteral("gel.2024"));
    saved->setDescription(QStringLiteral("Two stains \u00b5"));
    saved->setUser(QStringLiteral("Ada"));
    DisplaySettings display;
    display.showLanes = false;
    display.bandsAttributes = 3;
    saved->setDisplaySettings(display);

    ScanImage* first = patternImage(16, 8, 3);
    first->setName(QStringLiteral("first"));
    first->setCreationDate(1700000000u);
    // This number needs 41 bits, so an id cut to 32 bits anywhere on the way would come back
    // different.
    first->setImageId(0x123456789abLL);
    first->setHistory(QStringLiteral("cropped\n"));
    first->setSizeMm(12.5f, 6.25f);
    first->setSizeUnknown(true);
    first->setUnits(QStringLiteral("OD"));
    first->setAcquiredSize(32, 16);
    first->setAcquisitionType(2);
    first->setZeroIs(false);
    first->setDataCeiling(60000);
    first->setAttribute({QStringLiteral("Exposure Time (sec)"), QStringLiteral("exposure_time"), 1, 2.5});
    auto* curve = new OstrelNative::RawImageGrayResponseScaler;
    curve->curve = {1, 2, 3, 3};
    first->setScaler(curve);
    ScanImage* second = patternImage(5, 3, 900);
    saved->addChannel(first);
    saved->addChannel(second);
    // Only the second channel gets display values of its own. If the writer or reader mixed up the
    // channels, the comparison by index would show it.
    ScanChannelData* channel = saved->channelData(1);
    channel->transform = {0.125f, 0.75f, 2.0, true, false};
    channel->colormapName = QStringLiteral("Rainbow");
    channel->zoom = 2.5;
    channel->imageAnchor = OstrelNative::FloatPoint(1.5f, 2.25f);

    writeScanFileAs(saved.get(), dir.path(), false);
    const QString path = dir.filePath("gel.2024.scn");
    // Saving under a folder also changes the document in memory: it takes the new path and stops
    // being new, which later saves through writeScanFile rely on.
    EXPECT_EQ(saved->filePath(), path);
    EXPECT_FALSE(saved->isNew());
    EXPECT_TRUE(isScanFile(path));

    const auto read = readBack(path);
    EXPECT_EQ(read->name(), QStringLiteral("gel.2024"));
    EXPECT_EQ(read->filePath(), path);
    EXPECT_FALSE(read->isNew());
    EXPECT_EQ(read->scanId(), saved->scanId());
    EXPECT_EQ(read->description(), saved->description());
    EXPECT_EQ(read->user(), QStringLiteral("Ada"));
    EXPECT_TRUE(read->displaySettings() == display);
    // An assertion, not an expectation, because the loop below indexes both channels and would
    // otherwise reach for one that is not there.
    ASSERT_EQ(read->channelCount(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const ScanImage* a = saved->channelImage(i);
        const ScanImage* b = read->channelImage(i);
        EXPECT_EQ(pixelsOf(b), pixelsOf(a));
        EXPECT_EQ(b->name(), a->name());
        EXPECT_EQ(b->creationDate(), a->creationDate());
        EXPECT_EQ(b->imageId(), a->imageId());
        EXPECT_EQ(b->history(), a->history());
        EXPECT_EQ(b->widthMm(), a->widthMm());
        EXPECT_EQ(b->sizeUnknown(), a->sizeUnknown());
        EXPECT_EQ(b->units(), a->units());
        EXPECT_EQ(b->acquiredWidth(), a->acquiredWidth());
        EXPECT_EQ(b->acquisitionType(), a->acquisitionType());
        EXPECT_EQ(b->zeroIs(), a->zeroIs());
        EXPECT_EQ(b->dataCeiling(), a->dataCeiling());
        EXPECT_EQ(b->maxValue(), a->maxValue());
        // Filling an image from the file must not count as an edit, or a document just opened
        // would look changed.
        EXPECT_FALSE(b->isModified());
        const ScanChannelData* x = saved->channelData(i);
        const ScanChannelData* y = read->channelData(i);
        // Fractions are stored with 6 significant digits.
        EXPECT_NEAR(y->transform.lowFraction, x->transform.lowFraction, 1e-6);
        EXPECT_NEAR(y->transform.highFraction, x->transform.highFraction, 1e-6);
        EXPECT_EQ(y->transform.gamma, x->transform.gamma);
        EXPECT_EQ(y->transform.invert, x->transform.invert);
        EXPECT_EQ(y->transform.highlightSaturated, x->transform.highlightSaturated);
        EXPECT_EQ(y->colormapName, x->colormapName);
        EXPECT_EQ(y->zoom, x->zoom);
        EXPECT_EQ(y->imageAnchor, x->imageAnchor);
    }
    const ScanImage* image = read->channelImage(0);
    ASSERT_EQ(image->attributes().size(), 1u);
    EXPECT_EQ(image->attributes()[0].key, QStringLiteral("exposure_time"));
    // The attribute was set as the number 2.5. It is compared as text, so the check holds whether
    // the reader keeps a number or a string.
    EXPECT_EQ(image->attributes()[0].value.toString(), QStringLiteral("2.5"));
    // The cast gives null for any other kind of scaler, so the assertion checks the kind and
    // guards the access to the curve at once.
    const auto* scaler = dynamic_cast<const OstrelNative::RawImageGrayResponseScaler*>(image->scaler());
    ASSERT_NE(scaler, nullptr);
    EXPECT_EQ(scaler->curve, (std::vector<uint16_t>{1, 2, 3, 3}));
}

// The suite runs again under comma locales, with the application object made
// as the program makes it: a scaler's numbers come back as they were saved.
TEST(ScanFile, EveryKindOfScalerComesBackWithItsValues)
{
    using namespace OstrelNative;
    QTemporaryDir dir;
    auto saved = std::make_unique<ScanDataItem>(QStringLiteral("scalers"));
    // All the fractions are exact in binary and need at most six digits, so they can be compared
    // with EXPECT_EQ. They also have decimal points that matter: 1234.75 written as 1234,75 under
    // a comma locale would not come back as the same number.
    const std::vector<RawImageScaler*> scalers = {
        new RawImageCalibrationTableScaler({1.0f, 2.5f, 3.75f, 1234.75f}, {{0, 0.5f}, {65535, 2.25f}}),
        new RawImageDovraScaler(2, 0.125, -3.5),
        new RawImageMolDynScaler(1, 4.25),
        new RawImageGrayResponseScaler(std::vector<uint16_t>{1, 2, 3}.data(), 3, 0.5f),
    };
    for (RawImageScaler* scaler : scalers) {
        ScanImage* image = patternImage(4, 3, 5);
        image->setScaler(scaler);
        saved->addChannel(image);
    }
    writeScanFileAs(saved.get(), dir.path(), false);
    const auto read = readBack(dir.filePath("scalers.scn"));
    // One channel for each scaler, in the order of the list above. The index of a channel is
    // therefore all that ties the checks below to the scaler that was saved.
    ASSERT_EQ(read->channelCount(), 4);

    const auto* table = dynamic_cast<const RawImageCalibrationTableScaler*>(read->channelImage(0)->scaler());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->table, (std::vector<float>{1.0f, 2.5f, 3.75f, 1234.75f}));
    EXPECT_EQ(table->points, (std::vector<std::pair<int32_t, float>>{{0, 0.5f}, {65535, 2.25f}}));
    const auto* dovra = dynamic_cast<const RawImageDovraScaler*>(read->channelImage(1)->scaler());
    ASSERT_NE(dovra, nullptr);
    EXPECT_EQ(dovra->kind, 2);
    EXPECT_EQ(dovra->factor, 0.125);
    EXPECT_EQ(dovra->exponent, -3.5);
    const auto* moldyn = dynamic_cast<const RawImageMolDynScaler*>(read->channelImage(2)->scaler());
    ASSERT_NE(moldyn, nullptr);
    EXPECT_EQ(moldyn->factor, 4.25);
    const auto* gray = dynamic_cast<const RawImageGrayResponseScaler*>(read->channelImage(3)->scaler());
    ASSERT_NE(gray, nullptr);
    EXPECT_EQ(gray->curve, (std::vector<uint16_t>{1, 2, 3}));
    EXPECT_EQ(gray->unitFactor, 0.5f);
}

// Looks at the written file through a separate JSON tree and not through readScanFile. A round
// trip passes as long as writer and reader agree with each other; this test pins the order, ranks,
// types and lengths of the parts themselves.
TEST(ScanFile, IndependentParserSeesThePartsInOrder)
{
    QTemporaryDir dir;
    auto document = oneChannelDocument(16, 8);
    document->addChannel(patternImage(3, 2, 1));
    writeScanFileAs(document.get(), dir.path(), false);

    const QJsonObject root = parseContainerIndependently(dir.filePath("gel.scn"));
    EXPECT_EQ(root["description"].toString(), QStringLiteral("Lumisto Image File"));
    EXPECT_EQ(root["rank"].toInt(), 1);
    const QJsonArray parts = root["children"].toArray();
    QStringList order;
    for (const QJsonValue& part : parts)
        order << part.toObject()["description"].toString() + QLatin1Char('/')
                + QString::number(part.toObject()["rank"].toInt());
    // Each entry is a part's description and its rank. The protocol settings come last with rank
    // 1, after both channels, although the document was given no protocol here.
    EXPECT_EQ(order, (QStringList{"ItemHeaderTag/0", "ScanImageTag0/0", "ScanImageTag1/0", "ItemProtocolSettingsTag/1"}));
    // Pixels take two bytes each: 16 * 8 * 2 = 256 for the first channel and 3 * 2 * 2 = 12 for
    // the second. Any padding of rows or parts would change these lengths.
    const int sizes[] = {16 * 8 * 2, 3 * 2 * 2};
    for (int i = 0; i < 2; ++i) {
        // The header is part 0, so channel i is part i + 1.
        const QJsonArray channel = parts[i + 1].toObject()["children"].toArray();
        ASSERT_EQ(channel.size(), 2);
        EXPECT_EQ(channel[0].toObject()["description"].toString(), QStringLiteral("ImageData"));
        EXPECT_EQ(channel[0].toObject()["type"].toString(), QStringLiteral("application/octet-stream"));
        EXPECT_EQ(channel[0].toObject()["rank"].toInt(), 0);
        EXPECT_EQ(channel[0].toObject()["length"].toInt(), sizes[i]);
        EXPECT_EQ(channel[1].toObject()["description"].toString(), QStringLiteral("ImageHeader"));
        EXPECT_EQ(channel[1].toObject()["type"].toString(), QStringLiteral("text/xml"));
        EXPECT_EQ(channel[1].toObject()["rank"].toInt(), 2);
    }
    EXPECT_EQ(parts[0].toObject()["root"].toString(), QStringLiteral("root"));
}

// Out-of-range numbers in the header do not refuse the file; they are moved to the nearest limit.
// Here 1.5 becomes 1, -2 becomes 0 and a gamma of 10 becomes 4.
TEST(ScanFile, HeaderValuesAreReadWithinTheirLimits)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.b.scn");
    std::unique_ptr<ScanImage> image(patternImage(4, 2, 0));
    writeScanWithHeader(path,
                        "<name>ignored</name><channel_count>1</channel_count><scan_0>"
                        "<transform low_frac=\"1.5\" high_frac=\"-2\" gamma=\"10\" invert=\"TRUE\"/></scan_0>",
                        {image.get()});
    auto read = readBack(path);
    // The name comes from the file name without its last suffix, and the name element in the
    // header has no say. A file renamed outside the program thus opens under its new name.
    EXPECT_EQ(read->name(), QStringLiteral("a.b"));
    const ScanChannelData* channel = read->channelData(0);
    // The fractions are limited one by one and not put in order: low stays 1 and high stays 0, so
    // code that uses them must cope with a low end above the high one.
    EXPECT_EQ(channel->transform.lowFraction, 1.0f);
    EXPECT_EQ(channel->transform.highFraction, 0.0f);
    EXPECT_EQ(channel->transform.gamma, 4.0);
    // The word is accepted in capitals too, and the highlight attribute, absent from the element,
    // reads as false.
    EXPECT_TRUE(channel->transform.invert);
    EXPECT_FALSE(channel->transform.highlightSaturated);

    writeScanWithHeader(path, "<channel_count>1</channel_count>", {image.get()});
    read = readBack(path);
    // With no scan_0 element at all the file still opens, and gamma comes back as 0.25, not as a
    // neutral 1. The pixels are not affected by the missing display settings.
    EXPECT_EQ(read->channelData(0)->transform.gamma, 0.25);
    EXPECT_EQ(pixelsOf(read->channelImage(0)), pixelsOf(image.get()));
}

// Writes the same small image again for each case, with one edit to its image header, and checks
// what the reader makes of it. None of these edits makes the file unreadable.
TEST(ScanFile, ImageHeaderValuesAreReadAsStored)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("h.scn");
    std::unique_ptr<ScanImage> image(patternImage(4, 2, 0x0102));
    const QString header = QStringLiteral("<channel_count>1</channel_count>");
    // The edit gets the root element of the image header before the file is written; the check
    // gets the image after it was read back.
    struct Case {
        const char* name;
        std::function<void(QDomElement)> edit;
        std::function<void(const ScanImage*)> check;
    };
    // A QDomElement passed by value still refers to the same node, so setting the attribute here
    // changes the document that is about to be written.
    auto setAttr = [](QDomElement root, const char* element, const char* attribute, const char* value) {
        root.firstChildElement(element).setAttribute(attribute, value);
    };
    // Values the reader does not keep as they stand are part of this table: a maximum of 70000,
    // above the 65535 of 16 bits, reads as 0, and the unit INT reads as Int.
    const Case cases[] = {
        {"big-endian pixels are swapped on loading",
         [](QDomElement root) { root.firstChildElement("endian").firstChild().setNodeValue("big"); },
         [&](const ScanImage* read) {
             // Only the endian word was changed; the pixel bytes are still those of the original.
             // The reader must therefore swap each pair, so a pixel of 0x0102 comes back as
             // 0x0201.
             const std::vector<uint16_t> original = pixelsOf(image.get());
             const std::vector<uint16_t> swapped = pixelsOf(read);
             ASSERT_EQ(swapped.size(), original.size());
             for (std::size_t i = 0; i < original.size(); ++i)
                 EXPECT_EQ(swapped[i], uint16_t((original[i] >> 8) | (original[i] << 8)));
         }},
        {"maximum above 16 bits", [&](QDomElement root) { setAttr(root, "scanner", "max_value", "70000"); },
         [](const ScanImage* read) { EXPECT_EQ(read->maxValue(), 0); }},
        {"units INT", [](QDomElement root) { root.firstChildElement("units").appendChild(root.ownerDocument().createTextNode("INT")); },
         [](const ScanImage* read) { EXPECT_EQ(read->units(), QStringLiteral("Int")); }},
        {"no acquisition size or application",
         [](QDomElement root) {
             // Without these two elements the acquired width falls back to the image's own width,
             // 4, and the acquisition type to 1.
             root.removeChild(root.firstChildElement("org_size_pix"));
             root.removeChild(root.firstChildElement("acq_application"));
         },
         [](const ScanImage* read) {
             EXPECT_EQ(read->acquiredWidth(), 4);
             EXPECT_EQ(read->acquisitionType(), 1);
         }},
        {"first scaler of the list wins",
         [](QDomElement root) {
             QDomDocument doc = root.ownerDocument();
             QDomElement scaler = doc.createElement("scaler");
             QDomElement moldyn = doc.createElement("moldyn");
             moldyn.setAttribute("mode", "1");
             QDomElement dovra = doc.createElement("dovra");
             dovra.setAttribute("mode", "2");
             // The moldyn element is put in first on purpose. The reader is expected to return the
             // dovra scaler, so the element that stands first in the XML is not the one that
             // counts.
             scaler.appendChild(moldyn);
             scaler.appendChild(dovra);
             root.appendChild(scaler);
         },
         [](const ScanImage* read) {
             const auto* dovra = dynamic_cast<const OstrelNative::RawImageDovraScaler*>(read->scaler());
             ASSERT_NE(dovra, nullptr);
             EXPECT_EQ(dovra->kind, 2);
         }},
        {"empty scaler element",
         [](QDomElement root) { root.appendChild(root.ownerDocument().createElement("scaler")); },
         [](const ScanImage* read) { EXPECT_EQ(read->scaler(), nullptr); }},
    };
    for (const Case& c : cases) {
        // Names the case in any failure reported from its check, which would otherwise show only a
        // line in a shared lambda.
        SCOPED_TRACE(c.name);
        writeScanWithHeader(path, header, {image.get()},
                            [&](QDomDocument& doc) { c.edit(doc.documentElement()); });
        const auto read = readBack(path);
        c.check(read->channelImage(0));
    }
}

// Each case leaves one damaged file at the same path, and reading it must fail with the exact text
// the user sees. Changing a message in the reader means changing it here.
TEST(ScanFile, DamagedFilesAreRefusedWithTheirText)
{
    QTemporaryDir dir;
    const QString good = dir.filePath("good.scn");
    auto document = oneChannelDocument(16, 8);
    writeScanFileAs(document.get(), dir.path(), false);
    ASSERT_EQ(document->filePath(), dir.filePath("gel.scn"));
    // Moves the sound file out of the way under another name. Its bytes are the raw material of
    // the cases that damage a file by cutting or replacing text.
    QFile::rename(dir.filePath("gel.scn"), good);
    const QByteArray bytes = fileBytes(good);
    // The 16 by 8 image takes 256 bytes. A replace that finds nothing leaves the file sound, so
    // the test first makes sure that the text it will replace is there.
    const int dataLength = bytes.indexOf("Content-Length: 256");
    ASSERT_GT(dataLength, 0);

    const QString path = dir.filePath("bad.scn");
    // This image has 4 * 2 * 2 = 16 bytes of pixels, the amount the size cases below are measured
    // against.
    std::unique_ptr<ScanImage> image(patternImage(4, 2, 0));
    // The make function writes the damaged file to the shared path. Most messages name the file
    // only, while %1 stands for the full path.
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* message; // %1 is the path; a trailing "*" matches any rest
    };
    // The channel counts probe different checks. No count, and 4294967295, which is -1 as a signed
    // 32-bit number, both mean no image data. A count of 64 is within the limit but fails at part
    // 1, since only part 0 exists. A count of 1000000 is refused by the limit itself, with a text
    // of its own.
    const Case cases[] = {
        {"truncated inside the pixels", [&] { writeFileBytes(path, bytes.left(bytes.size() * 2 / 3)); },
         "bad.scn is damaged. A part runs past the end of the file."},
        {"bad header tag", [&] { writeFileBytes(path, QByteArray(bytes).replace("X-EntityRank: first", "X-Rank: first")); },
         "Unknown MIME header tag: X-Rank: first"},
        {"length past the end",
         [&] { writeFileBytes(path, QByteArray(bytes).replace("Content-Length: 256", "Content-Length: 999999")); },
         "bad.scn is damaged. A part runs past the end of the file."},
        {"pixel part shorter than the image",
         [&] {
             // A height of 3 needs 4 * 3 * 2 = 24 bytes, but the part holds 16. Loading has to
             // compare the two before it copies any row.
             writeScanWithHeader(path, "<channel_count>1</channel_count>", {image.get()}, [](QDomDocument& doc) {
                 doc.documentElement().firstChildElement("size_pix").setAttribute("height", "3");
             });
         },
         "bad.scn is damaged. The image data is shorter than the image size needs."},
        {"image larger than any file",
         [&] {
             // The width is the largest unsigned 32-bit number and -1 when taken as signed. The
             // size it asks for, 4294967295 * 2 * 2 bytes, does not fit in 32 bits, so the check
             // must be done in a wider type to refuse it properly.
             writeScanWithHeader(path, "<channel_count>1</channel_count>", {image.get()}, [](QDomDocument& doc) {
                 doc.documentElement().firstChildElement("size_pix").setAttribute("width", "4294967295");
             });
         },
         "bad.scn is damaged. The image data is shorter than the image size needs."},
        {"more channels than parts",
         [&] { writeScanWithHeader(path, "<channel_count>4294967295</channel_count>", {image.get()}); },
         "File does not contain image data."},
        {"channel count beyond the parts",
         [&] { writeScanWithHeader(path, "<channel_count>64</channel_count>", {image.get()}); },
         "bad.scn is damaged. The header names 64 channels, but the file holds no image part 1."},
        {"more channels than any imager makes",
         [&] { writeScanWithHeader(path, "<channel_count>1000000</channel_count>", {image.get()}); },
         "bad.scn is damaged. The header names 1000000 channels; a scan document holds at most 64."},
        {"no channel count", [&] { writeScanWithHeader(path, "", {image.get()}); }, "File does not contain image data."},
        {"no header part",
         [&] {
             // A container that is sound in itself, with one XML part of another name. It gets
             // past the parser and fails only when the scan reader looks for its header.
             MIMEFile out;
             out.openForWrite(path);
             out.createRoot("Lumisto Image File", 1)->addXml("Other", 0);
             out.writeFile(path);
         },
         "Could not find MIME header: ItemHeaderTag"},
        {"not a container", [&] { writeFileBytes(path, "GIF89a"); }, "Unsupported file: %1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        ScanDataItem* read = nullptr;
        // The text of the failure comes back as a string, empty if the call went through. The
        // pointer stays null when the read throws before the assignment.
        const QString message = messageOf([&] { read = readScanFile(path); });
        EXPECT_EQ(read, nullptr);
        // Does nothing in the expected case, and frees the document if a damaged file was
        // accepted, since the loop goes on to the next case either way.
        delete read;
        EXPECT_EQ(message.toStdString(), QString::fromLatin1(c.message).replace("%1", path).toStdString());
    }
}

// Saves a document over the file it was opened from, twice without opening it again. The second
// save carries a changed pixel, so it shows that the first one left both the document and its file
// in a state that can be saved from.
TEST(ScanFile, SavingOverItsOwnFileKeepsThePixels)
{
    QTemporaryDir dir;
    auto original = oneChannelDocument(64, 32);
    writeScanFileAs(original.get(), dir.path(), false);
    const QString path = original->filePath();
    const std::vector<uint16_t> pixels = pixelsOf(original->channelImage(0));

    auto opened = readBack(path);
    opened->setDescription(QStringLiteral("saved twice"));
    writeScanFile(opened.get(), false);
    EXPECT_EQ(pixelsOf(opened->channelImage(0)), pixels);
    {
        // The claim lives in a block of its own so that it is given up before the save below reads
        // the same pixels.
        RawImageClaim claim(*opened->channelImage(0)->rawImage());
        claim.setPixel(0, 0, 4242);
    }
    writeScanFile(opened.get(), false);
    EXPECT_EQ(opened->channelImage(0)->rawImage()->accessorPixel({0, 0}), 4242);
    const auto again = readBack(path);
    EXPECT_EQ(again->description(), QStringLiteral("saved twice"));
    EXPECT_EQ(again->channelImage(0)->rawImage()->accessorPixel({0, 0}), 4242);
    // Only the scan itself may remain: a helper file left in the folder by either save would
    // appear in this list.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"gel.scn"});
}

// An open document reads its file whole at its open and never maps it: a
// colleague's save that rewrites the file in place, shorter, changes no pixel
// of the open document and ends nothing; the document saves elsewhere with its
// own pixels. (It used to fail that save: the pixels were still mapped from
// the changed file.)
TEST(ScanFile, AFileRewrittenShorterInPlaceLeavesTheOpenDocumentWhole)
{
    QTemporaryDir dir;
    auto original = std::make_unique<ScanDataItem>(QStringLiteral("gel"));
    // Each channel takes 256 * 128 * 2 = 65536 bytes, so the file cut to a third below cannot hold
    // the pixels of both.
    original->addChannel(patternImage(256, 128, 3));
    original->addChannel(patternImage(256, 128, 5000));
    writeScanFileAs(original.get(), dir.path(), false);
    const QString path = original->filePath();
    const std::vector<uint16_t> first = pixelsOf(original->channelImage(0));
    const std::vector<uint16_t> second = pixelsOf(original->channelImage(1));

    auto opened = readBack(path);
    {
        // Opened for reading and writing without truncation, so the change hits the very file the
        // document was read from, not a new one under the same name. It overwrites bytes after the
        // first image data heading and then shortens the file.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const qint64 pixelsAt = fileBytes(path).indexOf("ImageData") + 200;
        ASSERT_TRUE(f.seek(pixelsAt));
        ASSERT_EQ(f.write(QByteArray(4096, 'x')), 4096);
        ASSERT_TRUE(f.resize(f.size() / 3));
    }
    EXPECT_EQ(pixelsOf(opened->channelImage(0)), first);
    EXPECT_EQ(pixelsOf(opened->channelImage(1)), second);
    // The save goes to a second folder, so it does not touch the damaged file. Afterwards the
    // document's path points there, and that is the path read back below.
    QTemporaryDir other;
    EXPECT_EQ(messageOf([&] { writeScanFileAs(opened.get(), other.path(), false); }), QString());
    const auto saved = readBack(opened->filePath());
    EXPECT_EQ(pixelsOf(saved->channelImage(0)), first);
    EXPECT_EQ(pixelsOf(saved->channelImage(1)), second);
}

// The digest the open keeps is that of every byte of the file, taken in the
// same read that gives the pixels: the first Save finds the file unchanged.
TEST(ScanFile, TheOpensDigestIsThatOfTheWholeFile)
{
    QTemporaryDir dir;
    auto original = std::make_unique<ScanDataItem>(QStringLiteral("gel"));
    // A channel that holds whole pieces of the digest (4 MB) and pieces it
    // shares with other parts, a small one, and parts after them.
    original->addChannel(patternImage(3000, 2000, 3));
    // The channel above has 3000 * 2000 * 2 = 12,000,000 bytes, nearly three pieces of the digest,
    // while this one has 12 and shares its piece with its neighbours. Both ways of feeding the
    // digest are thus used in one file.
    original->addChannel(patternImage(3, 2, 9));
    original->setDescription(QStringLiteral("after the pixels"));
    writeScanFileAs(original.get(), dir.path(), false);
    const QString path = original->filePath();

    const auto opened = readBack(path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = ContentDigest::ofFile(file.handle());
    // An empty digest would stand for a failed read, and two empty ones would be equal; this keeps
    // the next comparison from passing for that reason.
    ASSERT_FALSE(whole.isEmpty());
    EXPECT_EQ(opened->fileVersion().digest, whole);
    EXPECT_EQ(opened->fileVersion(), FileVersion::ofOpenFile(file.handle()));
    // Asks the same question by path as well: the version kept by the open must match the file as
    // it now stands on disk.
    EXPECT_EQ(compareWithKnown(path, opened->fileVersion()), KnownContent::Same);
}

// A colleague's save that writes a scan in place holds the file's lock for the
// whole write. An open that meets the file half written waits for the lock
// and reads the whole new file: never a damaged file, never mixed pixels.
TEST(ScanFile, AnOpenWaitsForASaveWritingTheFileInPlace)
{
    QTemporaryDir dir;
    auto before = std::make_unique<ScanDataItem>(QStringLiteral("gel"));
    before->addChannel(patternImage(300, 200, 3));
    writeScanFileAs(before.get(), dir.path(), false);
    const QString path = before->filePath();
    auto after = std::make_unique<ScanDataItem>(QStringLiteral("gel"));
    after->addChannel(patternImage(300, 200, 4000));
    after->setDescription(QStringLiteral("hers"));
    // Her file is made whole in another folder by the real writer, so the bytes copied over the
    // old file below are exactly those of a valid scan.
    QTemporaryDir hers;
    writeScanFileAs(after.get(), hers.path(), false);
    const QByteArray herBytes = fileBytes(after->filePath());

    // Her save has written half of her file into the old one, under its lock.
    const int writer = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    // An flock lock belongs to the open file description, not to the process. The reader opens the
    // file anew, so this lock stands in its way although both sides run in one process.
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);
    const QByteArray half = herBytes.left(herBytes.size() / 2);
    // The file now starts with the new scan and still ends with the old one. An open that did not
    // wait would read this mixture.
    ASSERT_EQ(::pwrite(writer, half.constData(), size_t(half.size()), 0), half.size());

    std::unique_ptr<ScanDataItem> opened;
    {
        // The writer finishes from inside this callback, which is meant to run once the open has
        // found the lock busy. That fixes the order of events without a second thread or a timed
        // wait.
        const OnBusyLock finish([&] {
            // The rest of her write, then her lock goes.
            const QByteArray rest = herBytes.mid(half.size());
            EXPECT_EQ(::pwrite(writer, rest.constData(), size_t(rest.size()), half.size()), rest.size());
            // The length is set before the descriptor is closed, because closing it gives up the
            // lock and lets the reader in. Without this step a longer old file would leave its
            // tail behind the new content.
            EXPECT_EQ(::ftruncate(writer, herBytes.size()), 0);
            ::close(writer);
        });
        EXPECT_EQ(messageOf([&] { opened = readBack(path); }), QString());
        // Without this the test could pass although the open took no notice of the lock.
        EXPECT_GE(OnBusyLock::busyCount(), 1) << "the open never met her lock";
    }
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->description(), QStringLiteral("hers"));
    EXPECT_EQ(pixelsOf(opened->channelImage(0)), pixelsOf(after->channelImage(0)));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The digest must be of the finished file: one begun before the wait would contain bytes of
    // the half-written state.
    EXPECT_EQ(opened->fileVersion().digest, ContentDigest::ofFile(file.handle()));
}

// A save that cannot finish: the old file stays whole, the document keeps its
// pixels and its path.
void expectFailedSaveKeepsEverything(const QString& path, const std::function<void()>& failWhile)
{
    auto opened = readBack(path);
    // The bytes and pixels are recorded before the failure is arranged, as the state everything is
    // compared with afterwards.
    const QByteArray before = fileBytes(path);
    const std::vector<uint16_t> pixels = pixelsOf(opened->channelImage(0));
    opened->setDescription(QStringLiteral("never saved"));
    QString message;
    // Called last before the save, so that the open above runs under normal conditions. It only
    // sets the failure up; undoing it is left to the caller.
    failWhile();
    message = messageOf([&] { writeScanFile(opened.get(), false); });
    // The text is not pinned, only that there is one, since the reason for the failure depends on
    // the caller.
    EXPECT_FALSE(message.isEmpty());
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_EQ(pixelsOf(opened->channelImage(0)), pixels);
    EXPECT_EQ(opened->filePath(), path);
}

// A file the user may write in a folder she may not: the save writes into it
// (no new file can be made beside it), and it stays the same file.
TEST(ScanFile, SaveIntoReadOnlyFolderWritesIntoTheFile)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "folder permissions do not bind the superuser; the next test covers a failing write";
    QTemporaryDir dir;
    // The user's own data folder, where the new content is made first: the
    // suite's shared home is not this user's.
    QTemporaryDir data;
    const QByteArray suiteData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    auto document = oneChannelDocument(32, 16);
    writeScanFileAs(document.get(), dir.path(), false);
    const QString path = document->filePath();
    auto opened = readBack(path);
    const std::vector<uint16_t> pixels = pixelsOf(opened->channelImage(0));
    struct stat before;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
    // Read and search permission remain, so the file can still be found and opened, but no entry
    // can be created, renamed or removed in the folder. The file's own permissions are untouched.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    opened->setDescription(QStringLiteral("saved into the file"));
    const QString message = messageOf([&] { writeScanFile(opened.get(), false); });
    // Given back before the results are checked. The temporary folder also needs write permission
    // to remove its content at the end.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_DATA_HOME", suiteData);
    EXPECT_EQ(message.toStdString(), "");
    // Hidden files are listed as well, so a helper file under a dotted name would be found too.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(path).fileName()});
    struct stat after;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
    // The same inode number shows that the content was written into the existing file. A new file
    // moved into its place would have another number.
    EXPECT_EQ(after.st_ino, before.st_ino);
    auto again = readBack(path);
    EXPECT_EQ(again->description(), QStringLiteral("saved into the file"));
    EXPECT_EQ(pixelsOf(again->channelImage(0)), pixels);
}

// The document has 256 * 128 * 2 = 65536 bytes of pixels against a limit of 4096, so the save must
// fail partway through and not at its first byte.
TEST(ScanFile, SaveThatRunsOutOfSpaceLeavesTheOldFile)
{
    QTemporaryDir dir;
    auto document = oneChannelDocument(256, 128);
    writeScanFileAs(document.get(), dir.path(), false);
    // A file size limit below the document's size makes the write fail like a
    // full disk, for every user.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Only the soft limit is lowered. A process may raise it again up to the unchanged hard limit
    // without special rights, which the restore below depends on. A write past the limit fails
    // with EFBIG only while SIGXFSZ is ignored or handled; by default that signal ends the
    // process.
    small.rlim_cur = 4096;
    expectFailedSaveKeepsEverything(document->filePath(), [&] { ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0); });
    // The limit holds for the whole process, so it has to be lifted here or later tests could not
    // write files of ordinary size.
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"gel.scn"});
}

// A folder gone under an open document (a share no longer mounted, a folder
// deleted) is never made again: the writers say so and write nothing.
TEST(ScanFile, WritersRefuseAFolderThatIsGone)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("project"));
    ASSERT_TRUE(QDir().mkdir(folder));
    auto document = oneChannelDocument();
    const std::vector<uint16_t> pixels = pixelsOf(document->channelImage(0));
    writeScanFileAs(document.get(), folder, false);
    ASSERT_TRUE(QDir(folder).removeRecursively());

    // Both writers must give the same sentence, naming the folder and not the file.
    const QString gone = QStringLiteral("The folder '%1' no longer exists.").arg(folder);
    document->setDescription(QStringLiteral("changed"));
    EXPECT_EQ(messageOf([&] { writeScanFile(document.get(), false); }), gone);
    const ProtocolSettings protocol(1);
    EXPECT_EQ(messageOf([&] { saveProtocolFile(&protocol, QDir(folder).filePath(QStringLiteral("p.ptl"))); }), gone);
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(pixelsOf(document->channelImage(0)), pixels);
    // The path is kept although its folder is gone, so the same document can be saved there if the
    // folder comes back.
    EXPECT_EQ(document->filePath(), QDir(folder).filePath(QStringLiteral("gel.scn")));
}

// A scan and a protocol at the top of a share that is then unmounted: its
// mount point is an empty folder of the disk below, which the writers do not
// take for the share. The same share mounted again takes the files.
TEST(ScanFile, WritersRefuseAShareThatWasUnmounted)
{
    SmallDisk share(1024);
    if (!share.isMounted())
        GTEST_SKIP() << share.whyNotMounted().toStdString();
    auto document = oneChannelDocument();
    writeScanFileAs(document.get(), share.path(), false);
    const QString scan = document->filePath();
    const QString protocolPath = share.path(QStringLiteral("p.ptl"));
    const ProtocolSettings protocol(1);
    // The first save fills in these two, and the later saves pass them back. They carry what was
    // known of the file and of the medium it lay on, so a later save can tell the share from the
    // folder beneath it.
    FileVersion version;
    FolderMedium medium;
    saveProtocolFile(&protocol, protocolPath, &version, &medium);
    ASSERT_TRUE(medium.isKnown());
    // The mount point is still there as an ordinary folder. A check that the folder exists would
    // pass, and the files would land on the disk below.
    ASSERT_TRUE(share.unmount());

    const auto gone = [](const QString& file) {
        return QStringLiteral("The disk, card or network share that held '%1' is no longer there.").arg(file);
    };
    document->setDescription(QStringLiteral("changed"));
    EXPECT_EQ(messageOf([&] { writeScanFile(document.get(), false); }), gone(scan));
    EXPECT_EQ(messageOf([&] { saveProtocolFile(&protocol, protocolPath, &version, &medium); }), gone(protocolPath));
    // Neither writer may have left a file in the bare mount point, not even a hidden one; once the
    // share is mounted again, such a file would be covered and out of sight.
    EXPECT_TRUE(QDir(share.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());

    ASSERT_TRUE(share.mountAgain()) << share.whyNotMounted().toStdString();
    // The refused save changed nothing in the document, so the same call goes through now and
    // writes the description set while the share was away.
    EXPECT_EQ(messageOf([&] { writeScanFile(document.get(), false); }), QString());
    EXPECT_EQ(messageOf([&] { saveProtocolFile(&protocol, protocolPath, &version, &medium); }), QString());
    EXPECT_EQ(std::unique_ptr<ScanDataItem>(readScanFile(scan))->description(), QStringLiteral("changed"));
    EXPECT_TRUE(isProtocolFile(protocolPath));
}

// The folder's sync fails after the new file took the old one's place: the
// writers tell the save's one account of it, and no word of a failed write.
TEST(ScanFile, AFolderSyncThatFailsIsToldAsOneAccount)
{
    QTemporaryDir dir;
    auto document = oneChannelDocument();
    writeScanFileAs(document.get(), dir.path(), false);
    const ProtocolSettings protocol(1);
    const QString told = placedButNotSettled(QString::fromLocal8Bit(std::strerror(EIO)));
    // Made only after the first save, which has to succeed, and in force until the test ends, so
    // it covers both saves below.
    const SaveFaults faults(EIO, 0);
    document->setDescription(QStringLiteral("changed"));
    // The whole text is compared, so any further sentence around the account, such as one about a
    // failed write, would fail the test.
    EXPECT_EQ(messageOf([&] { writeScanFile(document.get(), false); }), told);
    EXPECT_EQ(messageOf([&] { saveProtocolFile(&protocol, dir.filePath(QStringLiteral("p.ptl"))); }), told);
}

// The suffix does not decide: text.scn and empty.scn are refused, and so is a protocol file
// written by the program itself. A missing file gives false, not an error.
TEST(ScanFile, RecognisesScanFilesByContent)
{
    QTemporaryDir dir;
    auto document = oneChannelDocument();
    writeScanFileAs(document.get(), dir.path(), false);
    ProtocolSettings protocol(1);
    saveProtocolFile(&protocol, dir.filePath("p.ptl"));
    writeFileBytes(dir.filePath("text.scn"), "hello\n");
    writeFileBytes(dir.filePath("empty.scn"), QByteArray());
    // Just the opening lines of a container, without a single complete part. Recognition must
    // therefore rest on the start of the file and not on a full parse.
    writeFileBytes(dir.filePath("old.scn"), "MIME-Version: 1.0 (Varnel Fennick)\r\n"
                                            "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n");
    const struct {
        const char* name;
        bool scan;
    } cases[] = {{"gel.scn", true}, {"p.ptl", false}, {"text.scn", false}, {"empty.scn", false},
                 {"old.scn", true}, {"missing.scn", false}};
    for (const auto& c : cases)
        EXPECT_EQ(isScanFile(dir.filePath(c.name)), c.scan) << c.name;
}

TEST(ScanFile, NamesThatLeaveTheFolderAreRefused)
{
    QTemporaryDir dir;
    auto document = oneChannelDocument();
    // One name climbs out of the folder, one goes down into a subfolder and one is empty. Each
    // must fail before anything is written, which the empty listing after the loop confirms.
    for (const char* name : {"../escape", "a/b", ""}) {
        document->setName(QString::fromLatin1(name));
        EXPECT_FALSE(messageOf([&] { writeScanFileAs(document.get(), dir.path(), false); }).isEmpty()) << name;
    }
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    // This function reports a bad name by an empty path and not by a failure, so callers have to
    // check for it.
    EXPECT_TRUE(samImageFileName(dir.path(), QStringLiteral("../x")).isEmpty());
    EXPECT_EQ(thumbnailFilePath(dir.path(), QStringLiteral("gel")), QDir(dir.path()).absoluteFilePath("gel.thumb"));
}

// The picture takes the largest size that fits the box and keeps the image's proportions: 4000 by
// 1000 shrinks by 10 to 400 by 100, and 100 by 50 grows by 4 to 400 by 200.
TEST(Thumbnail, FitsTheOnlyChannelKeepingItsShape)
{
    const struct {
        int32_t width, height, pictureWidth, pictureHeight;
    } cases[] = {{4000, 1000, 400, 100}, {100, 50, 400, 200}};
    for (const auto& c : cases) {
        ScanDataItem document(QStringLiteral("t"));
        document.addChannel(patternImage(c.width, c.height, 0));
        const QImage picture = Thumbnail().render(&document, 400, 400);
        EXPECT_EQ(picture.size(), QSize(c.pictureWidth, c.pictureHeight));
        EXPECT_EQ(picture.format(), QImage::Format_Indexed8);
        EXPECT_EQ(picture.colorCount(), 256);
    }
    ScanDataItem two(QStringLiteral("two"));
    two.addChannel(patternImage(10, 10, 0));
    two.addChannel(patternImage(10, 10, 0));
    // With more than one channel there is no picture, and the null image is how render says so.
    EXPECT_TRUE(Thumbnail().render(&two, 48, 48).isNull());

    QTemporaryDir dir;
    // Here the last argument, false in the other tests, is true and asks for a thumbnail beside
    // the scan. A document with two channels is still saved, only without one.
    writeScanFileAs(&two, dir.path(), true);
    EXPECT_FALSE(QFile::exists(dir.filePath("two.thumb")));
    ScanDataItem one(QStringLiteral("one"));
    one.addChannel(patternImage(40, 20, 0));
    writeScanFileAs(&one, dir.path(), true);
    // The format is named because the suffix does not tell it. The size follows the same rule as
    // above: 40 by 20 grows by 10 to 400 by 200.
    EXPECT_EQ(QImage(dir.filePath("one.thumb"), "JPG").size(), QSize(400, 200));
}

TEST(Thumbnail, AnEnlargedImageIsInterpolatedAsTheZoomViewShowsIt)
{
    // Two pixels, dark and bright: enlarged eightfold, the row between them
    // passes through the values between, not two blocks.
    auto image = std::unique_ptr<ScanImage>(ScanImage::newScanImage(2, 1, 4095, true));
    {
        // The pixels are set and the claim is given up before the transform is made from the
        // image, so the transform sees the two final values.
        RawImageClaim claim(*image->rawImage());
        claim.row(0)[0] = 0;
        claim.row(0)[1] = 4000;
    }
    const OstrelNative::ImageTransform transform(*image->rawImage());
    const QImage picture = Thumbnail().renderImage(*image->rawImage(), OstrelNative::makeStandardColormapByName("Gray"),
                                                   transform, 8.0f);
    // The factor of 8 turns 2 by 1 pixels into 16 by 8. The loop below walks row 4, in the middle
    // of the picture.
    ASSERT_EQ(picture.size(), QSize(16, 8));
    QSet<int> shades;
    for (int x = 0; x < picture.width(); ++x)
        shades.insert(picture.pixelIndex(x, 4));
    // Repeating the two pixels as blocks would give at most two palette indexes in the row; a
    // third can only come from values worked out between them.
    EXPECT_GT(shades.size(), 2) << "only blocks of the two pixels";
}

} // namespace
