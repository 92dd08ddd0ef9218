// An export that writes one file per channel from the one name the user chose
// (name.0.tif, name.1.tif, ...) asks once, naming them, about every one of
// those files that exists before it writes any: No leaves them all as they
// were, Yes replaces them all. The save dialog asked only about the name
// chosen, which such an export does not write.
#include "FileBytes.h"
#include "FileIO.h"
#include "ShownMainWindow.h"
#include "TIFFImageWriter.h"

#include "ScanDataItemIO.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "saving/SaveSteps.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>

namespace {

// A scan of two channels, written as folder/name.scn.
QString writeTwoChannelScan(const QString& folder, const QString& name)
{
    auto document = std::make_unique<ScanDataItem>(name);
    for (int channel = 0; channel < 2; ++channel) {
        ScanImage* image = ScanImage::newScanImage(32, 16, 16383, true);
        image->setSizeMm(32.0f, 16.0f);
        document->addChannel(image);
    }
    writeScanFileAs(document.get(), folder, false);
    return QDir(folder).filePath(name + QStringLiteral(".scn"));
}

} // namespace

TEST(ExportReplace, ChannelFilesThatExistAreAskedAboutOnceAndReplacedOnlyOnYes)
{
    ShownMainWindow f;
    ASSERT_TRUE(f.window.fileIO()->openFile(writeTwoChannelScan(f.dir.path(), QStringLiteral("gel"))));
    FKSettings().setShowExportAnalysisWarning(false);
    FileIO* files = f.window.fileIO();

    const std::function<void()> analysis = [files] { files->exportForAnalysis(); };
    const std::function<void()> pulseNet = [files] { files->exportForPulseNet(); };
    const QString both = QStringLiteral("out.0.tif and out.1.tif already exist.\nDo you want to replace them?");
    struct Case
    {
        const char* what;
        const std::function<void()>& exportChannels;
        QStringList existing;      // channel files there before the export
        QMessageBox::StandardButton answer;
        QString question;          // empty: none asked
    };
    const Case cases[] = {
        {"Analysis, No", analysis, {"out.0.tif", "out.1.tif"}, QMessageBox::No, both},
        {"Analysis, Yes", analysis, {"out.0.tif", "out.1.tif"}, QMessageBox::Yes, both},
        {"PulseNet, No", pulseNet, {"out.0.tif", "out.1.tif"}, QMessageBox::No, both},
        {"PulseNet, Yes", pulseNet, {"out.0.tif", "out.1.tif"}, QMessageBox::Yes, both},
        // One there: No writes the other one neither.
        {"Analysis, one there, No", analysis, {"out.1.tif"}, QMessageBox::No,
         QStringLiteral("out.1.tif already exists.\nDo you want to replace it?")},
        {"PulseNet, none there", pulseNet, {}, QMessageBox::NoButton, QString()},
    };
    const QStringList written = {f.dir.filePath(QStringLiteral("out.0.tif")), f.dir.filePath(QStringLiteral("out.1.tif"))};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString& path : written)
            QFile::remove(path);
        // A colleague's earlier export, or another gel's.
        for (const QString& name : c.existing)
            putBytes(f.dir.filePath(name), "a colleague's " + name.toUtf8());
        f.dialogs.clear();
        f.dialogs.choose(f.dir.filePath(QStringLiteral("out.tif")));
        if (c.answer != QMessageBox::NoButton)
            f.dialogs.answer(c.answer);
        c.exportChannels();

        if (c.question.isEmpty()) {
            EXPECT_TRUE(f.dialogs.messages().isEmpty()) << qPrintable(f.dialogs.lastText());
        } else {
            ASSERT_EQ(f.dialogs.messages().size(), 1);
            EXPECT_EQ(f.dialogs.messages().first().kind, DialogHandler::MessageKind::Question);
            EXPECT_EQ(f.dialogs.lastText(), c.question);
        }
        for (const QString& path : written) {
            const QString name = QFileInfo(path).fileName();
            if (c.answer == QMessageBox::No) {
                // Byte for byte as it was, or still not there.
                EXPECT_EQ(bytesOf(path), c.existing.contains(name) ? "a colleague's " + name.toUtf8() : QByteArray())
                    << qPrintable(name);
            } else {
                EXPECT_TRUE(bytesOf(path).startsWith(QByteArray("II*\0", 4))) << qPrintable(name);
            }
        }
        EXPECT_FALSE(QFileInfo::exists(f.dir.filePath(QStringLiteral("out.tif"))));
    }
}

namespace {

// The disk fails every write once a first file of the export is in place
// (its folder synced), as a share that fills up or goes away part-way.
std::atomic<bool> gFirstPlaced{false};
int failAfterTheFirstFile(SaveCall call)
{
    if (call == SaveCall::FolderSync) {
        gFirstPlaced = true;
        return 0;
    }
    return gFirstPlaced ? ENOSPC : 0;
}

} // namespace

// Before it writes its first file, an export of several channels looks at
// every file it will write: where one cannot be written, none is, so no set
// of files holds some channels of this export and some of another. Where a
// write fails all the same, the box names the files already written.
TEST(ExportReplace, AChannelExportThatCannotWriteEveryFileWritesNoneOrNamesThoseWritten)
{
    ShownMainWindow f;
    ASSERT_TRUE(f.window.fileIO()->openFile(writeTwoChannelScan(f.dir.path(), QStringLiteral("gel"))));
    FKSettings().setShowExportAnalysisWarning(false);
    const QString first = f.dir.filePath(QStringLiteral("out.0.tif"));
    const QString second = f.dir.filePath(QStringLiteral("out.1.tif"));
    struct Case
    {
        const char* what;
        bool secondIsAFolder;  // else the disk fails once the first is written
        QString toldFirst, toldLast; // the box's text begins and ends so
        QByteArray firstAfter;       // empty: a new TIFF
    };
    const QByteArray earlier = "an earlier export's out.0.tif";
    const Case cases[] = {
        {"a folder at the second name", true, QStringLiteral("Unable to export 'gel'.\n%1 is a folder.").arg(second),
         QStringLiteral("No file was written."), earlier},
        // The cause is the disk's, whatever words the writer wraps it in.
        {"the disk full after the first", false, QStringLiteral("Unable to export 'gel'.\n"),
         QStringLiteral("\n\nAlready written with this export: %1.").arg(first), QByteArray()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(first);
        QDir(second).removeRecursively();
        QFile::remove(second);
        putBytes(first, earlier);
        if (c.secondIsAFolder)
            ASSERT_TRUE(QDir().mkpath(second));
        f.dialogs.clear();
        f.dialogs.choose(f.dir.filePath(QStringLiteral("out.tif")));
        f.dialogs.answer(QMessageBox::Yes);
        gFirstPlaced = false;
        setSaveFaultForTests(c.secondIsAFolder ? nullptr : &failAfterTheFirstFile);
        f.window.fileIO()->exportForAnalysis();
        setSaveFaultForTests(nullptr);

        ASSERT_FALSE(f.dialogs.messages().isEmpty());
        EXPECT_EQ(f.dialogs.messages().last().kind, DialogHandler::MessageKind::Warning);
        EXPECT_TRUE(f.dialogs.lastText().startsWith(c.toldFirst)) << qPrintable(f.dialogs.lastText());
        EXPECT_TRUE(f.dialogs.lastText().endsWith(c.toldLast)) << qPrintable(f.dialogs.lastText());
        if (!c.secondIsAFolder) {
            EXPECT_TRUE(f.dialogs.lastText().contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
                << qPrintable(f.dialogs.lastText());
        }
        if (c.firstAfter.isEmpty())
            EXPECT_TRUE(bytesOf(first).startsWith(QByteArray("II*\0", 4)));
        else
            EXPECT_EQ(bytesOf(first), c.firstAfter);
    }
}
