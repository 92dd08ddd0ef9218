/*
 * Tests the manager that holds a document's lane frames: id counters, storage in id order,
 * quantity settings and the lane selection. Frames come from a small factory, and results are read
 * back by index, by id or by counting Qt signals. Rejected calls are checked by their false result
 * and by the debug messages that a temporary message handler collects.
 */
#include "document/LaneAndBandManager.h"
#include "document/ScanDataItem.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QStringList>

namespace {

using OstrelNative::LaneFrame;

// Collects the debug output written while it lives.
class DebugCapture
{
public:
    // Qt's message handler is a plain function without a context pointer, so the texts live in a
    // static list. Clearing it here keeps messages from an earlier capture out; two captures alive
    // at once would share the list.
    DebugCapture()
    {
        sMessages.clear();
        mPrevious = qInstallMessageHandler(&DebugCapture::handler);
    }
    // Puts back the handler that was active before, so later tests log as usual.
    ~DebugCapture() { qInstallMessageHandler(mPrevious); }
    QStringList messages() const { return sMessages; }

private:
    static void handler(QtMsgType, const QMessageLogContext&, const QString& text) { sMessages << text; }
    static QStringList sMessages;
    QtMessageHandler mPrevious = nullptr;
};
QStringList DebugCapture::sMessages;

// Lane ids run up from 100 and the fractions are spread evenly: two lanes get 0.25 and 0.75, four
// get 0.125, 0.375, 0.625 and 0.875.
LaneFrame frameWithId(int32_t id, int lanes = 2)
{
    LaneFrame frame(OstrelNative::RectF(10, 10, 200, 150));
    frame.setId(id);
    for (int i = 0; i < lanes; ++i)
        frame.addLane(100 + i, (i + 0.5) / lanes, (i + 0.5) / lanes, 20);
    return frame;
}

TEST(LaneAndBandManager, CountersStartAtZero)
{
    ScanDataItem document("gel");
    LaneAndBandManager manager(&document, nullptr);
    EXPECT_EQ(manager.nextLaneFrameId(), 0);
    EXPECT_EQ(manager.nextLaneFrameId(), 1);
    EXPECT_EQ(manager.nextLaneId(), 0);
    EXPECT_EQ(manager.nextLaneId(), 1);
    EXPECT_EQ(manager.nextBandId(), 0);
    EXPECT_EQ(manager.nextBandId(), 1);
}

TEST(LaneAndBandManager, FramesStayInIdOrderAndMisuseIsReported)
{
    ScanDataItem document("gel");
    LaneAndBandManager manager(&document, nullptr);
    DebugCapture debug;

    // Added as 5, then 2, so finding id 2 at index 0 proves ordering by id and not by insertion.
    EXPECT_TRUE(manager.mAddLaneFrame(frameWithId(5)));
    EXPECT_TRUE(manager.mAddLaneFrame(frameWithId(2)));
    ASSERT_EQ(manager.laneFrameCount(), 2);
    EXPECT_EQ(manager.laneFrame(0)->id(), 2);
    EXPECT_EQ(manager.laneFrame(1)->id(), 5);
    EXPECT_EQ(manager.laneFrame(2), nullptr);
    EXPECT_EQ(manager.laneFrame(-1), nullptr);

    // The rejected frame has seven lanes; still finding two shows that the stored frame was not
    // overwritten.
    EXPECT_FALSE(manager.mAddLaneFrame(frameWithId(5, 7)));
    EXPECT_EQ(manager.findLaneFrame(5)->lanes().size(), 2u);
    EXPECT_FALSE(manager.mDeleteLaneFrame(-1));
    EXPECT_FALSE(manager.mDeleteLaneFrame(9));
    const LaneFrame missing = frameWithId(9);
    EXPECT_FALSE(manager.mUpdateLaneFrame(&missing));
    EXPECT_FALSE(manager.mUpdateLaneFrame(nullptr));
    EXPECT_EQ(manager.laneFrameCount(), 2);
    // Five calls were rejected but only four leave a message: deleting the unknown id 9 just
    // returns false.
    EXPECT_EQ(debug.messages(), (QStringList{"LaneAndBandManager::mAddLaneFrame: id not unique",
                                             "LaneAndBandManager::mDeleteLaneFrame: Passed in a -1 as index",
                                             "LaneAndBandManager::mUpdateLaneFrame: Unable to find lane frame to update",
                                             "LaneAndBandManager::mUpdateLaneFrame: Passed in a NULL LaneAndBandData"}));

    // Replacing keeps the order and takes the new content; the stored frame
    // itself may be handed back.
    EXPECT_TRUE(manager.mUpdateLaneFrame(manager.findLaneFrame(2)));
    const LaneFrame wider = frameWithId(2, 4);
    EXPECT_TRUE(manager.mUpdateLaneFrame(&wider));
    EXPECT_EQ(manager.laneFrame(0)->lanes().size(), 4u);
    EXPECT_TRUE(manager.mDeleteLaneFrame(2));
    EXPECT_EQ(manager.laneFrameCount(), 1);
    EXPECT_EQ(manager.findLaneFrame(2), nullptr);
}

TEST(LaneAndBandManager, QuantitySettingsRecalculateOnlyOnChange)
{
    ScanDataItem document("gel");
    LaneAndBandManager manager(&document, nullptr);
    manager.mAddLaneFrame(frameWithId(1));
    manager.mAddLaneFrame(frameWithId(3));
    QSignalSpy spy(&manager, &LaneAndBandManager::laneFrameModified);

    // The arguments are method, through origin and units. These equal the initial values, so no
    // frame may be recalculated.
    manager.setQuantitySettings(0, false, 0);
    EXPECT_EQ(spy.count(), 0);
    manager.setQuantitySettings(0, false, 3);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy[0][0].toInt(), 1);
    EXPECT_EQ(spy[1][0].toInt(), 3);
    EXPECT_EQ(manager.quantityUnits(), 3);
    manager.setQuantitySettings(2, true, 3);
    // The spy keeps counting: two frames for each of two changes gives 4.
    EXPECT_EQ(spy.count(), 4);
    EXPECT_EQ(manager.quantityMethod(), 2);
    EXPECT_TRUE(manager.quantityThroughOrigin());
}

TEST(LaneAndBandManager, SelectionIsValidatedAgainstTheFrames)
{
    ScanDataItem document("gel");
    LaneAndBandManager manager(&document, nullptr);
    manager.mAddLaneFrame(frameWithId(4));
    QSignalSpy spy(&manager, &LaneAndBandManager::laneSelected);

    // Starting from 7 shows that the call writes -1 for no selection instead of leaving its
    // arguments alone.
    int32_t frameId = 7, laneId = 7;
    manager.selectedLane(frameId, laneId);
    EXPECT_EQ(frameId, -1);
    EXPECT_EQ(laneId, -1);

    manager.setSelectedLane(4, 101);
    // Selecting the same lane again must stay silent, hence one signal for two calls.
    manager.setSelectedLane(4, 101);
    EXPECT_EQ(spy.count(), 1);
    manager.selectedLane(frameId, laneId);
    EXPECT_EQ(frameId, 4);
    EXPECT_EQ(laneId, 101);

    // Edits a copy and stores it through the manager. Nobody clears the selection, yet it must
    // read as -1, -1 because lane 101 is gone.
    LaneFrame without = *manager.findLaneFrame(4);
    without.removeLane(101);
    manager.mUpdateLaneFrame(&without);
    manager.selectedLane(frameId, laneId);
    EXPECT_EQ(frameId, -1);
    EXPECT_EQ(laneId, -1);
}

} // namespace
