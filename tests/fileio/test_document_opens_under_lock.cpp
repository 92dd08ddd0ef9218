// A scan or a protocol opened while a colleague's program writes it in place
// and holds on: the open says, within about a second, that another program is
// saving the file and to open it again in a moment, and opens nothing of it;
// opened again once the save is done, it is the new version, whole. (An open
// that meets a save that ends while it waits reads the new version: see
// ScanFile.AnOpenWaitsForASaveWritingTheFileInPlace.)
#include "HeldInPlaceWrite.h"
#include "ScanFileFixtures.h"

#include "ProtocolIO.h"
#include "ScanDataItemIO.h"
#include "document/ScanDataItem.h"
#include "protocols/Application.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// One kind of document: its version 1 or 2 written at path, and what an open
// of path gives: "1", "2" or the open's message.
struct Kind
{
    const char* name;
    const char* file;
    std::function<void(const QString& path, int version)> write;
    std::function<QString(const QString& path)> open;
};

const Kind kKinds[] = {
    {"scan", "gel.scn",
     [](const QString& path, int version) {
         const std::unique_ptr<ScanDataItem> document = oneChannelDocument(64, 64);
         document->setDescription(QStringLiteral("version %1").arg(version));
         QTemporaryDir elsewhere;
         writeScanFileAs(document.get(), elsewhere.path(), false);
         writeFileBytes(path, fileBytes(document->filePath()));
     },
     [](const QString& path) {
         std::unique_ptr<ScanDataItem> opened;
         const QString message = messageOf([&] { opened.reset(readScanFile(path)); });
         return opened ? opened->description().mid(8) : message;
     }},
    {"protocol", "run.ptl",
     [](const QString& path, int version) {
         ProtocolSettings settings(2);
         settings.setApplication(new OmbrionApplication(5, 1, 1));
         settings.setReportTitle(QStringLiteral("version %1").arg(version));
         saveProtocolFile(&settings, path);
     },
     [](const QString& path) {
         QString title;
         const QString message = messageOf([&] { title = loadProtocolFile(path).reportTitle(); });
         return message.isEmpty() ? title.mid(8) : message;
     }},
};

} // namespace

TEST(DocumentOpensUnderLock, AnOpenMeetingASaveThatHoldsOnSaysItIsBeingSaved)
{
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QLatin1String(kind.file));
        kind.write(path, 2);
        const QByteArray second = fileBytes(path);
        kind.write(path, 1);
        ASSERT_EQ(kind.open(path), QStringLiteral("1"));

        HeldInPlaceWrite held(path, second);
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(kind.open(path), QStringLiteral("Another program is saving %1. Open it again in a moment.")
                                       .arg(QDir::toNativeSeparators(path)));
        EXPECT_LT(timer.elapsed(), kHeldReaderBoundMs);
        held.finish();
        EXPECT_EQ(kind.open(path), QStringLiteral("2"));
    }
}
