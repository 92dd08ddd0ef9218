// The registry's imports list the new document and register its path, or on
// failure leave nothing behind; the channel export names one file per channel.
#include "FileManager.h"
#include "ImageImports.h"
#include "LegacyFileWriter.h"
#include "ScanFileFixtures.h"
#include "ScanImageFiles.h"
#include "TIFFImageWriter.h"
#include "TIFFRead.h"

#include "Diagnostics.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "protocols/ProtocolSettings.h"
#include "settings/DeveloperMode.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace F = LegacyFixture;

namespace {

// Sets developer mode for a block and puts back the whole earlier state, not just the mode. The
// state is saved in the initialiser list, before the body replaces it, so scopes can follow or
// enclose one another as long as they end in reverse order.
class DeveloperModeScope
{
public:
    explicit DeveloperModeScope(bool on) : mSaved(developerState())
    {
        // Starts from a default state, so apart from the mode nothing of the earlier state applies
        // inside the scope.
        DeveloperState state;
        state.mode = on;
        setDeveloperState(state);
    }
    ~DeveloperModeScope() { setDeveloperState(mSaved); }

private:
    DeveloperState mSaved;
};

// Takes the diagnostics sink away while a test runs, since several imports here fail on purpose,
// and restores the one that setDiagnosticsSink returned.
class FileManagerImports : public testing::Test
{
protected:
    FileManagerImports() { mPrevious = Dovra::setDiagnosticsSink(nullptr); }
    ~FileManagerImports() override { Dovra::setDiagnosticsSink(mPrevious); }

    // Writes a well-formed older scan of 4 by 3 pixels. The model text is what the tests vary,
    // since it decides whether an import is accepted; the file name later becomes the document's
    // name.
    QString legacyFile(const std::string& model, const QString& name = "older.drs")
    {
        F::LegacyScanWriter w(4, 3);
        w.setText("scanner", model);
        w.setString("desc", "Blot of 5 August");
        const QString path = mDir.filePath(name);
        F::writeFile(path.toStdString(), w.build().bytes);
        return path;
    }

    QTemporaryDir mDir;
    Dovra::DiagnosticsSink mPrevious;
};

} // namespace

TEST_F(FileManagerImports, LegacyScanBecomesARegisteredDocument)
{
    DeveloperModeScope normal(false);
    const QString path = legacyFile("Quillon 2");
    EXPECT_EQ(sniffFileKind(path), FileKindLegacyScan);

    FileManager manager;
    ScanDataItem* document = manager.importLegacyScan(path);
    ASSERT_EQ(manager.documentCount(), 1);
    EXPECT_EQ(manager.document(0), document);
    EXPECT_TRUE(isPathOpen(path));
    EXPECT_EQ(document->name(), "older");
    EXPECT_EQ(document->filePath(), path);
    // The document counts as new although it has a file path: the path names the source it was
    // imported from, not a saved scan document.
    EXPECT_TRUE(document->isNew());
    EXPECT_EQ(document->description(), "Blot of 5 August");
    EXPECT_EQ(document->protocolSettings()->imagerType(), 0);
    EXPECT_EQ(document->protocolSettings()->exposureMode(), 1);
    // Only the end of the history line is compared, because what stands before it is not fixed by
    // the test.
    EXPECT_TRUE(document->channelImage(0)->history().endsWith(": Imported from: older.drs\n"));
    EXPECT_TRUE(manager.closeDocument(document));
    EXPECT_FALSE(isPathOpen(path));
}

TEST_F(FileManagerImports, FailedImportsLeaveNothingRegistered)
{
    // Three ways to fail: a valid file from an instrument that is not supported, 300 bytes that
    // are no scan at all, and a path where no file exists.
    const QString foreign = legacyFile("Someone Else 9", "foreign.drs");
    const QString garbage = mDir.filePath("garbage.drs");
    writeFileBytes(garbage, QByteArray(300, 'x'));
    const QString missing = mDir.filePath("missing.tif");

    FileManager manager;
    {
        // The block ends normal mode, and restores the state found before it, ahead of the
        // developer scope below.
        DeveloperModeScope normal(false);
        EXPECT_EQ(messageOf([&] { manager.importLegacyScan(foreign); }), "Unsupported imager type (Someone Else 9).");
        EXPECT_EQ(messageOf([&] { manager.importLegacyScan(garbage); }), "Unable to import file");
        EXPECT_FALSE(messageOf([&] { manager.importTiff(missing); }).isEmpty());
        EXPECT_FALSE(messageOf([&] { manager.importImageFile(garbage); }).isEmpty());
        EXPECT_EQ(manager.documentCount(), 0);
        EXPECT_FALSE(isPathOpen(foreign));
        EXPECT_FALSE(isPathOpen(garbage));
    }
    // A developer may look at files of any instrument.
    DeveloperModeScope developer(true);
    // The same manager and the same file as in the refused attempt, so success here also shows
    // that the refusal left nothing that blocks a second import.
    EXPECT_NE(manager.importLegacyScan(foreign), nullptr);
    EXPECT_TRUE(isPathOpen(foreign));
}

// The suite name lacks the final s of the fixture above, because GoogleTest does not allow TEST
// and TEST_F in one suite.
TEST(FileManagerImport, SupportedModelsAreMatchedAtTheStartWithCase)
{
    // Text after a known model is accepted, as in "Tolvar KQ 3000", but nothing may precede it: "
    // Halcyra" fails on its leading space. "Personal Halcyra RV" is therefore accepted by its own
    // beginning. "Quill" fails because it stops short of "Quillon", the model used in the tests
    // above.
    const struct {
        const char* model;
        bool supported;
    } cases[] = {{"Tolvar KQ", true},       {"Tolvar KQ 3000", true}, {"tolvar KQ", false},
                 {"Halcyra 2", true},       {" Halcyra", false},      {"Personal Halcyra RV", true},
                 {"", false},               {"Quill", false}};
    for (const auto& c : cases)
        EXPECT_EQ(isSupportedLegacyImagerType(QString::fromLatin1(c.model)), c.supported) << c.model;
}

TEST(FileManagerImport, TiffImportIsRecognisedAndRegisteredInDeveloperMode)
{
    QTemporaryDir dir;
    std::unique_ptr<ScanDataItem> source = oneChannelDocument(6, 4);
    const QString tif = dir.filePath("gel.tif");
    writeTiffImage(*source->channelImage(0), tif, kTiffExportForAnalysis);

    {
        // Recognition reads the mode at the time of the call, so the same file is unknown here and
        // a TIFF a few lines later.
        DeveloperModeScope normal(false);
        EXPECT_EQ(sniffFileKind(tif), FileKindUnknown);
    }
    DeveloperModeScope developer(true);
    EXPECT_EQ(sniffFileKind(tif), FileKindTiff);
    FileManager manager;
    ScanDataItem* document = manager.importTiff(tif);
    EXPECT_EQ(manager.documentCount(), 1);
    EXPECT_TRUE(isPathOpen(tif));
    EXPECT_EQ(pixelsOf(document->channelImage(0)), pixelsOf(source->channelImage(0)));
}

TEST(FileManagerImport, ChannelsExportOneTiffEach)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("run.2");
    FileManager manager;

    std::unique_ptr<ScanDataItem> single = oneChannelDocument(5, 3);
    // A document with one channel is written under exactly the given name, without a channel
    // number.
    manager.exportChannelsAsTiff(single.get(), dir.filePath("one.tiff"), kTiffExportForAnalysis);
    EXPECT_EQ(tiffFileKind(dir.filePath("one.tiff")) != 0, true);

    auto two = oneChannelDocument(5, 3);
    // The second channel has its own pattern, so files written in the wrong order would show up in
    // the pixel comparison.
    two->addChannel(patternImage(5, 3, 99));
    // The channel number goes before the suffix: gel.tif gives gel.0.tif and gel.1.tif. A name
    // without a suffix gets .tif as well. Searching the whole path for the last dot would split
    // run.2/gel inside the folder name.
    const struct {
        QString given;
        QStringList written;
    } cases[] = {
        {dir.filePath("gel.tif"), {dir.filePath("gel.0.tif"), dir.filePath("gel.1.tif")}},
        // A dot in a folder name is no suffix.
        {dir.filePath("run.2/gel"), {dir.filePath("run.2/gel.0.tif"), dir.filePath("run.2/gel.1.tif")}},
    };
    for (const auto& c : cases) {
        manager.exportChannelsAsTiff(two.get(), c.given, kTiffExportForAnalysis);
        for (int i = 0; i < 2; ++i) {
            // Stops the test when a file is absent, before the reader is asked to open it.
            ASSERT_TRUE(QFileInfo::exists(c.written[i])) << c.written[i].toStdString();
            std::unique_ptr<ScanImage> back(readTiffScanImage(c.written[i]));
            EXPECT_EQ(pixelsOf(back.get()), pixelsOf(two->channelImage(i)));
        }
    }
    // A write that cannot happen reports it.
    EXPECT_FALSE(messageOf([&] {
                     // The folder "absent" was never made, and the export must report that instead
                     // of creating it or returning quietly.
                     manager.exportChannelsAsTiff(two.get(), dir.filePath("absent/gel.tif"), kTiffExportForAnalysis);
                 }).isEmpty());
}
