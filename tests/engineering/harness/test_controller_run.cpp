// A test run over real scan documents in the main window: the controller's
// signals, the stored results, and the documents it works on.
#include "HarnessDatabase.h"
#include "ScanFiles.h"
#include "ShownMainWindow.h"

#include "harness/ImageDatabase.h"
#include "harness/LDTController.h"
#include "harness/GraphicsHorizLineItem.h"
#include "harness/LDTImageHandler.h"

#include "app/DocumentWindow.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

// A six-lane gel of 800 x 600 pixels.
QString writeSixLaneGel(const QString& folder, const QString& name, uint32_t seed)
{
    LumistoTest::SyntheticGelOptions options;
    options.laneCount = 6;
    options.seed = seed;
    return writeGelScan(folder, name, options, 160.0f, 120.0f);
}

TEST(LDTController, RunStoresOneResultPerImage)
{
    ShownMainWindow shown;
    const QString root = shown.dir.path();
    writeSixLaneGel(root, "gel1", 3);
    writeSixLaneGel(root, "gel2", 4);
    writeSixLaneGel(root, "gel3", 5);
    // Too small for the detector: its detection fails.
    LumistoTest::SyntheticGelOptions tiny;
    tiny.width = 30;
    tiny.height = 30;
    tiny.laneCount = 1;
    tiny.laneWidth = 10.0f;
    tiny.laneSpacing = 12.0f;
    writeGelScan(root, "tiny", tiny, 10.0f, 10.0f);
    HarnessDatabase::create(root, "INSERT INTO Image VALUES (1, 1, 1, 4, 'gel1.scn', 100, 6, 40, 60, 540, 560);"
                                "INSERT INTO Image VALUES (2, 1, 1, 4, 'gel2.scn', 200, 6, 40, 60, 540, 560);"
                                "INSERT INTO Image VALUES (3, 1, 1, 4, 'gel3.scn', 300, 6, 40, 60, 540, 560);"
                                "INSERT INTO Image VALUES (4, 1, 1, 4, 'tiny.scn', 400, 1, 0, 5, 25, 30);"
                                "INSERT INTO Test VALUES (1, -1, -1, -1, 'all');");

    LDTController controller(&shown.window, root);
    QSignalSpy started(&controller, &LDTController::testRunStarted);
    QSignalSpy results(&controller, &LDTController::imageTestComplete);
    QSignalSpy completed(&controller, &LDTController::testRunComplete);
    controller.runTest(controller.database()->tests().first());

    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(results.count(), 4);
    EXPECT_EQ(completed.count(), 1);
    EXPECT_EQ(HarnessDatabase::query(root, "SELECT count(*) FROM TestRun"), QStringLiteral("1"));
    // Every gel got its six lanes inside the gel; the tiny image none.
    EXPECT_EQ(HarnessDatabase::query(root, "SELECT imageKey, numLanes, topFramePos >= 0, bottomFramePos <= 600, "
                                           "bottomFramePos > topFramePos FROM ImageTestResult ORDER BY imageKey"),
              QStringLiteral("1|6|1|1|1\n2|6|1|1|1\n3|6|1|1|1\n4|0|1|1|0"));
    EXPECT_EQ(HarnessDatabase::query(root, "SELECT topFramePos, bottomFramePos FROM ImageTestResult WHERE imageKey = 4"),
              QStringLiteral("0.0|0.0"));
    // The documents stay open, the last one active.
    EXPECT_EQ(shown.window.documentWindows().size(), 4);
    ASSERT_NE(shown.window.activeDocumentWindow(), nullptr);
    EXPECT_TRUE(shown.window.activeDocumentWindow()->document()->filePath().endsWith(QLatin1String("gel1.scn")));
}

TEST(LDTController, EmptySelectionStillStoresTheRun)
{
    ShownMainWindow shown;
    const QString root = shown.dir.path();
    HarnessDatabase::create(root, "INSERT INTO Test VALUES (1, -1, -1, -1, 'none');");
    LDTController controller(&shown.window, root);
    QSignalSpy results(&controller, &LDTController::imageTestComplete);
    QSignalSpy completed(&controller, &LDTController::testRunComplete);
    controller.runTest(controller.database()->tests().first());
    EXPECT_EQ(results.count(), 0);
    EXPECT_EQ(completed.count(), 1);
    EXPECT_EQ(HarnessDatabase::query(root, "SELECT count(*) FROM TestRun"), QStringLiteral("1"));
}

TEST(LDTController, NewImageRecordAndMarkers)
{
    ShownMainWindow shown;
    const QString root = shown.dir.path();
    HarnessDatabase::create(root, "INSERT INTO ImagerTag VALUES (2, 'Nimbra');");
    const QString path = writeSixLaneGel(root, "gel", 3);
    LDTController controller(&shown.window, root);

    // A document without an imager attribute: unknown imager, limits at 10,
    // 20, 80 and 90 per cent of its 600 rows, lane count not set.
    const ImageItem item = controller.newImageItem(path);
    EXPECT_EQ(item.imagerTag().id(), 1);
    EXPECT_EQ(item.qualityTag().quality(), -1);
    EXPECT_EQ(item.numLanes(), -1);
    EXPECT_FLOAT_EQ(item.frameTopMax(), 60.0f);
    EXPECT_FLOAT_EQ(item.frameBottomMin(), 540.0f);
    controller.database()->addImages({item});

    controller.installImageHandler();
    ASSERT_NE(controller.imageHandler(), nullptr);
    EXPECT_DOUBLE_EQ(controller.imageHandler()->topMin(), 120.0);
    float topMax, topMin, bottomMax, bottomMin;
    ASSERT_TRUE(controller.frameMarkerPositions(item, topMax, topMin, bottomMax, bottomMin));
    EXPECT_FLOAT_EQ(bottomMax, 480.0f);
    // Lines dragged into another order still read from the top down.
    controller.imageHandler()->line(0)->setPos(0.0, 500.0);
    ASSERT_TRUE(controller.frameMarkerPositions(item, topMax, topMin, bottomMax, bottomMin));
    EXPECT_FLOAT_EQ(topMax, 120.0f);
    EXPECT_FLOAT_EQ(topMin, 480.0f);
    EXPECT_FLOAT_EQ(bottomMax, 540.0f);
    EXPECT_FLOAT_EQ(bottomMin, 560.0f);

    // Closing the window takes the markers with it; the controller notices.
    shown.window.closeAllWindows();
    QApplication::processEvents();
    EXPECT_EQ(controller.imageHandler(), nullptr);
    EXPECT_FALSE(controller.frameMarkerPositions(ImageItem(), topMax, topMin, bottomMax, bottomMin));
}

} // namespace
