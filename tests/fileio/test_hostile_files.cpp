// Files that once crashed a reader, held it for minutes or ran the program out
// of descriptors: each is refused with a clear message and builds nothing.
#include "HostileFiles.h"

#include "LegacyFileWriter.h"
#include "LegacyScanConverter.h"
#include "LegacyScanFile.h"
#include "QtImageRead.h"


#include "Diagnostics.h"
#include "DovraException.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>


namespace {

// Counts what Linux lists for this process under /proc/self/fd. The System filter is needed to
// include links to devices, pipes and sockets. Only the difference between two calls means
// anything, because the test program has descriptors of its own open.
int openDescriptors()
{
    return static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

// Deletes the document if the read succeeds after all, so an unexpected success leaks nothing and
// shows up as a message that lacks the expected words.
QString openFailure(const QString& path)
{
    return messageOf([&] { delete readScanFile(path); });
}

} // namespace

TEST(HostileFiles, DamagedScanDocumentsAreRefusedWithTheirCause)
{
    QTemporaryDir dir;
    // The message is a fragment to be found in the error text, so the wording around it may change
    // while the cause stays named.
    struct Case
    {
        const char* name;
        QString path;
        const char* message;
    };
    // One channel above the limit is the smallest count that must be refused. The text "at most
    // 64" spells the limit out, so it has to change together with kMaxChannels.
    const Case cases[] = {
        {"image header not XML", Hostile::brokenImageHeaderDocument(dir.path()), "image header"},
        {"more channels than any imager makes", Hostile::manyChannelDocument(dir.path(), ScanDataItemIO::kMaxChannels + 1),
         "at most 64"},
        {"40,000 acquisition attributes", Hostile::manyAttributeDocument(dir.path(), 40000), "attributes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString message = openFailure(c.path);
        EXPECT_TRUE(message.contains(QLatin1String(c.message))) << message.toStdString();
    }

    // The channel limit itself still opens.
    std::unique_ptr<ScanDataItem> document(readScanFile(Hostile::manyChannelDocument(dir.path(), ScanDataItemIO::kMaxChannels)));
    // The limit is inclusive: exactly kMaxChannels channels open, one more does not.
    EXPECT_NE(document, nullptr);
}

TEST(HostileFiles, AnAnnotationTheToolsCannotMakeIsLeftOutAndTheRestOpens)
{
    QTemporaryDir dir;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* name;
        QTransform transform;
        bool drawable;
    };
    // What matters is the shape of the transform. A quarter turn and a mirror image keep all
    // lengths and are accepted, though the mirror has a determinant of -1. The singular one has
    // 1*1 - 1*1 = 0 and cannot be inverted. The not-a-number case needs care in range checks,
    // since every ordered comparison with such a value is false.
    const Case cases[] = {
        {"sheared a million times", QTransform().shear(1e6, 0), false},
        {"scaled up", QTransform::fromScale(40, 40), false},
        {"singular transform", QTransform(1, 1, 1, 1, 0, 0), false},
        {"not-a-number transform", QTransform(nan, 0, 0, 1, 0, 0), false},
        {"a quarter turn", QTransform().rotate(90), true},
        {"mirrored", QTransform::fromScale(-1, 1), true},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter gives each case a file of its own, a0 to a5, in the shared folder.
        const QString path = Hostile::annotatedDocument(dir.path(), QStringLiteral("a%1").arg(index++), c.transform);
        std::unique_ptr<ScanDataItem> document(readScanFile(path));
        ASSERT_NE(document, nullptr);
        const AnnotationManager* annotations = document->annotationManager();
        QStringList texts;
        for (int id : annotations->ids())
            texts.append(annotations->annotation(id).text());
        const QStringList notes = document->takeOpenNotes();
        if (c.drawable) {
            EXPECT_EQ(texts, (QStringList{QStringLiteral("Lane 1"), QStringLiteral("Lane 2")}));
            EXPECT_TRUE(notes.isEmpty());
        } else {
            // Only "Lane 1" carries the transform under test. Its loss must not take "Lane 2" or
            // the document with it, and the user is told by a single note that counts what was
            // left out.
            EXPECT_EQ(texts, QStringList{QStringLiteral("Lane 2")});
            ASSERT_EQ(notes.size(), 1);
            EXPECT_TRUE(notes[0].contains(QLatin1String("1 annotation"))) << notes[0].toStdString();
        }
    }
}

TEST(HostileFiles, AttributesReadInOrderWithRepeatsMergedUpToTheirLimit)
{
    QTemporaryDir dir;
    // Names repeated later keep their first place and take the last value.
    std::unique_ptr<ScanDataItem> document(readScanFile(Hostile::manyAttributeDocument(dir.path(), 3000, 2)));
    const std::vector<ScanAttribute> attributes = document->channelImage(0)->attributes();
    ASSERT_EQ(attributes.size(), 3000u);
    EXPECT_EQ(attributes[0].displayName, QStringLiteral("n0"));
    // The repeats overwrite the first two values in place, so the count stays at 3000 and the last
    // attribute still has its own value, 2999.
    EXPECT_EQ(attributes[0].value.toString(), QStringLiteral("3000"));
    EXPECT_EQ(attributes[1].value.toString(), QStringLiteral("3001"));
    EXPECT_EQ(attributes[2999].value.toString(), QStringLiteral("2999"));

    // One distinct name above the limit is refused outright; the surplus is not silently dropped.
    const QString over = Hostile::manyAttributeDocument(dir.path(), ScanImageIO::kMaxScanAttributes + 1);
    EXPECT_TRUE(openFailure(over).contains(QLatin1String("attributes")));
}

TEST(HostileFiles, TheChannelsOfADocumentShareOneOpenFile)
{
    QTemporaryDir dir;
    const QString path = Hostile::manyChannelDocument(dir.path(), 40);
    // Counted after the file has been written, so that only descriptors held by the reader make a
    // difference.
    const int before = openDescriptors();
    std::unique_ptr<ScanDataItem> document(readScanFile(path));
    ASSERT_EQ(document->channelCount(), 40);
    // One descriptor for each channel would give a difference of 40 here. The file may stay open
    // because pixels can be read after readScanFile has returned.
    EXPECT_LE(openDescriptors() - before, 1);
    // Each channel still reads its own pixels, and the last one to read closes the file.
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(pixelsOf(document->channelImage(i))[0], static_cast<uint16_t>(i)) << i;
    // The document is still alive at this point, so it is the last pixel read and not the
    // destructor that has to give the descriptor back.
    EXPECT_EQ(openDescriptors(), before);
}

TEST(HostileFiles, AHugePictureIsRefusedBeforeItIsDecoded)
{
    QTemporaryDir dir;
    // The header claims 400 million pixels, about 1.6 GB at four bytes each. The size has to be
    // taken from the header and checked before memory is reserved; the message repeats it for the
    // user.
    const QString huge = Hostile::oversizedPng(dir.path(), 20000, 20000);
    const QString message = messageOf([&] { delete readQtImageFile(huge); });
    EXPECT_TRUE(message.contains(QLatin1String("too large"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QLatin1String("20000 x 20000"))) << message.toStdString();

    // The largest accepted side by side with a small one: both are only
    // checked here, not decoded (the patched file holds 8 x 8 pixels).
    const QString small = Hostile::oversizedPng(dir.path(), 8, 8);
    // A file made by the same helper with a modest size is accepted, so it is the size that causes
    // the refusal and not the way the file was made.
    std::unique_ptr<ScanImage> image(readQtImageFile(small));
    EXPECT_EQ(image->rawImage()->width(), 8);
}

// On a mapped file, reading a page beyond the new end raises a signal instead of an error return,
// and that would end the program. The conversion must notice the lost bytes itself and throw.
TEST(HostileFiles, AnOlderScanShortenedAfterItWasMappedFailsInsteadOfCrashing)
{
    const Dovra::DiagnosticsSink previous = Dovra::setDiagnosticsSink(nullptr);
    QTemporaryDir dir;
    // Both pixel widths are run, as each has its own amount of data: 65,536 or 131,072 bytes of
    // pixels.
    for (int bytesPerPixel : {1, 2}) {
        SCOPED_TRACE(bytesPerPixel);
        LegacyFixture::LegacyScanWriter writer(256, 256, bytesPerPixel);
        const std::string path = dir.filePath(QStringLiteral("older.%1.scn").arg(bytesPerPixel)).toStdString();
        LegacyFixture::writeFile(path, writer.build().bytes);
        std::unique_ptr<LegacyScanFile> file = LegacyScanFile::open(path);
        ASSERT_NE(file, nullptr);
        // The plane is mapped now; another program then cuts off its second half.
        file->claimPixels();
        // The order matters: the cut must come after the mapping. Without this check the test
        // could pass through an ordinary read error and say nothing about mapped pixels.
        ASSERT_TRUE(file->record().pixelsMapped());
        const QString name = QString::fromStdString(path);
        // Half the plane goes, 32,768 bytes at one byte per pixel and 65,536 at two. That is
        // several memory pages, so whole pages lose their backing and not just the tail of one.
        ASSERT_TRUE(QFile::resize(name, QFileInfo(name).size() - 256 * 256 * bytesPerPixel / 2));
        try {
            delete LegacyScanConverter(file.get()).convert();
            ADD_FAILURE() << "converted";
        } catch (const Dovra::DovraException& e) {
            EXPECT_NE(e.message().find("shortened"), std::string::npos) << e.message();
        }
        // Balances claimPixels above. It runs after the exception has been caught, while the file
        // object still exists.
        file->releasePixels();
    }
    Dovra::setDiagnosticsSink(previous);
}
