/*
 * Checks the tables of lanes and bands: a page with one widget per lane, each with its own table
 * and model, and the panel that shows either this page or a message. Documents are built with
 * known band counts or by detection, then made active before the page is attached or the panel
 * shown. Edits are sent through the document's controller or a table's model, and the tests check
 * that the undo stack, the document and the tables agree afterwards. They also compare widget
 * pointers, to tell a refill of the existing tables from a page built anew.
 */
#include "results/DataTableWidget.h"
#include "results/LaneTableModel.h"
#include "results/MultiLaneTableWidget.h"
#include "results/SingleLaneTable.h"
#include "results/SingleLaneWidget.h"

#include "document/UndoStack.h"
#include "protocols/ProtocolSettings.h"
#include "settings/FKSettings.h"

#include "FakeApplicationWindow.h"
#include "TableFixtures.h"
#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStackedWidget>

using LumistoTest::FakeApplicationWindow;

namespace {

// Row counts in the order of the lanes on the page, padding rows included, so that one comparison
// covers the whole page.
QList<int> rowCounts(const MultiLaneTableWidget& page)
{
    QList<int> rows;
    for (SingleLaneWidget* lane : page.laneWidgets())
        rows << lane->table()->model()->rowCount();
    return rows;
}

// Reads the label from the document and not from a table, to show that an edit really arrived
// there. Lane and band are positions, not ids, and must exist.
QString labelOf(const ScanDataItem& document, int32_t frameId, int lane, int band)
{
    const auto* frame = document.laneAndBandManager()->findLaneFrame(frameId);
    return QString::fromStdWString(frame->lanes()[static_cast<std::size_t>(lane)]->bands()[static_cast<std::size_t>(band)]->label());
}

// Signal arguments the spies record.
const bool kRegistered = [] {
    // Runs while the program's static objects are set up, before any test. QSignalSpy can store
    // arguments of these types only once the meta-type system knows them.
    qRegisterMetaType<DataTableWidget::EWhichPage>();
    qRegisterMetaType<Qt::SortOrder>();
    return true;
}();

} // namespace

// Lanes with three, five and no bands cover padding, a full lane and an empty one, first side by
// side and then one above the other.
TEST(LaneTables, LanesWithDifferentBandCountsGiveRowsAndBlanks)
{
    TemporaryHome home;
    auto document = LumistoTest::documentOnGel(LumistoTest::tableGel());
    LumistoTest::addLanesWithBands(*document, {3, 5, 0});
    FakeApplicationWindow app;
    app.activate(document.get());
    MultiLaneTableWidget page(&app);
    // Has to exist before attach, which is when the page asks to be shown.
    QSignalSpy pages(&page, &MultiLaneTableWidget::showPage);
    page.attach(nullptr);

    ASSERT_EQ(page.laneCount(), 3);
    ASSERT_FALSE(pages.isEmpty());
    // The last signal counts, as it decides which page stays visible.
    EXPECT_EQ(pages.last().at(0).value<DataTableWidget::EWhichPage>(), DataTableWidget::LaneAndBandPage);
    // Left to right every lane has the rows of the longest one.
    EXPECT_EQ(rowCounts(page), QList<int>({5, 5, 5}));
    const QAbstractItemModel* first = page.laneWidgets()[0]->table()->model();
    EXPECT_EQ(first->columnCount(), 9);
    EXPECT_EQ(first->headerData(2, Qt::Horizontal).toString(), "Mol. Wt. (KDa)");
    EXPECT_EQ(first->index(2, 0).data().toString(), "3");
    // The rows past a lane's bands have no cells.
    for (int row : {3, 4}) {
        // The first lane has three bands, so rows 3 and 4 are there only to match the five rows of
        // the second lane.
        EXPECT_FALSE(first->index(row, 0).data().isValid());
        EXPECT_EQ(first->flags(first->index(row, 1)), Qt::NoItemFlags);
    }
    // The label in column 1 can be edited; the molecular weight next to it can only be selected.
    EXPECT_EQ(first->flags(first->index(0, 1)), Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable);
    EXPECT_EQ(first->flags(first->index(0, 2)), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    EXPECT_EQ(page.laneWidgets()[0]->headerText(), "Lane 1");
    EXPECT_EQ(page.laneWidgets()[1]->headerText(), "Lane 2 - ladder");
    // Each table is as large as its content; the lanes stand side by side.
    const QSize size = page.laneWidgets()[0]->table()->minimumSizeHint();
    EXPECT_GE(size.width(), 9 * page.laneWidgets()[0]->table()->horizontalHeader()->defaultSectionSize());
    // All lanes show the same columns, so three times the width of one gives the total.
    EXPECT_EQ(page.scrollArea()->widget()->width(), 3 * page.laneWidgets()[0]->minimumSizeHint().width());

    // Top to bottom every lane shows its own bands only; the choice is kept.
    page.toggleOrientation();
    EXPECT_EQ(rowCounts(page), QList<int>({3, 5, 0}));
    EXPECT_FALSE(FKSettings().laneBandTableOrientation());
    // The heights are added up lane by lane, as the lanes now have different numbers of rows.
    int height = 0;
    for (SingleLaneWidget* lane : page.laneWidgets())
        height += lane->minimumSizeHint().height();
    EXPECT_EQ(page.scrollArea()->widget()->height(), height);
    EXPECT_EQ(page.scrollArea()->widget()->width(), page.laneWidgets()[0]->minimumSizeHint().width());

    // Hidden columns leave the width of each column alone.
    const int width = page.laneWidgets()[0]->table()->horizontalHeader()->defaultSectionSize();
    FKSettings().setLaneBandTableColumnsNotDisplayed({2, 3, 4, 5, 6, 7, 8});
    page.settingsChanged();
    // Seven of the nine columns are hidden, which leaves the band number and the label. The page
    // takes up the new setting when settingsChanged is called.
    EXPECT_EQ(page.laneWidgets()[0]->table()->model()->columnCount(), 2);
    EXPECT_EQ(page.laneWidgets()[0]->table()->horizontalHeader()->defaultSectionSize(), width);
}

// With the same number of lanes the widgets are kept and refilled; with another number they are
// replaced.
TEST(LaneTables, EditsThatKeepTheLaneCountRefillTheSameWidgets)
{
    TemporaryHome home;
    auto document = LumistoTest::documentOnGel(LumistoTest::tableGel());
    const int32_t frameId = LumistoTest::addLanesWithBands(*document, {2, 2});
    LaneAndBandManager* manager = document->laneAndBandManager();
    FakeApplicationWindow app;
    app.activate(document.get());
    MultiLaneTableWidget page(&app);
    page.attach(nullptr);
    ASSERT_EQ(page.laneCount(), 2);
    // Kept for their addresses, which tell later whether the widgets are still the same ones.
    const QList<SingleLaneWidget*> before = page.laneWidgets();

    // A band more in the second lane and a label on the first.
    auto* copy = new OstrelNative::LaneFrame(*manager->findLaneFrame(frameId));
    copy->lanes()[0]->setLabel(L"sample");
    OstrelNative::Lane& second = *copy->lanes()[1];
    // The id comes from the manager so that it cannot clash with an existing band. It is looked
    // for in the third row of the table below.
    second.addBand(OstrelNative::Band(manager->nextBandId(), 0.85, 0.88, 0.91, second));
    document->laneAndBandController()->viewModifiedLaneFrame(copy, LaneAndBandUndo::AddBand);

    EXPECT_EQ(page.laneWidgets(), before);
    // The first lane still has two bands. Its third row is padding, added because the second lane
    // grew to three.
    EXPECT_EQ(rowCounts(page), QList<int>({3, 3}));
    EXPECT_EQ(page.laneWidgets()[0]->headerText(), "Lane 1 - sample");
    EXPECT_EQ(page.laneWidgets()[0]->header()->text(), "Lane 1 - sample");
    // Counts bands only, unlike the row count: the padded first table has three rows for its two
    // bands.
    EXPECT_EQ(page.laneWidgets()[1]->table()->bandCount(), 3);
    const int newBand = page.laneWidgets()[1]->table()->model()->index(2, 0).data(LaneTableModel::ItemIdRole).toInt();
    EXPECT_EQ(newBand, manager->findLaneFrame(frameId)->lanes()[1]->bands()[2]->id());

    // A lane fewer builds the page again.
    copy = new OstrelNative::LaneFrame(*manager->findLaneFrame(frameId));
    // Starts from a fresh copy of the current frame, as the earlier copy has been handed over to
    // the document.
    copy->removeLane(copy->lanes()[0]->id());
    ASSERT_EQ(copy->lanes().size(), 1u);
    document->laneAndBandController()->viewModifiedLaneFrame(copy, LaneAndBandUndo::DeleteLane);
    ASSERT_EQ(page.laneCount(), 1);
    // Only addresses are compared here; the old widgets may be gone and must not be used.
    EXPECT_FALSE(before.contains(page.laneWidgets()[0]));
    // The lane that remains is the former second one, with its added band.
    EXPECT_EQ(rowCounts(page), QList<int>({3}));
}

// An edit made in a table must not rebuild the table it came from, yet undo, redo and later
// changes must still reach it. The steps build on each other, so their order matters.
TEST(LaneTables, LabelEditIsOneUndoStepWithoutRebuild)
{
    TemporaryHome home;
    auto document = LumistoTest::documentOnGel(LumistoTest::tableGel());
    const int32_t frameId = LumistoTest::addLanesWithBands(*document, {2, 2});
    UndoStack* stack = document->undoStack();
    FakeApplicationWindow app;
    app.activate(document.get());
    MultiLaneTableWidget page(&app);
    page.attach(nullptr);
    ASSERT_EQ(page.laneCount(), 2);

    // A QPointer turns null when its widget is deleted, so it shows whether the edit caused a
    // rebuild.
    QPointer<SingleLaneWidget> lane = page.laneWidgets()[0];
    QAbstractItemModel* model = lane->table()->model();
    const int steps = stack->count();
    // What the label editor does when the user presses Enter.
    ASSERT_TRUE(model->setData(model->index(0, 1), QStringLiteral("marker")));
    // Runs the calls that the edit left in the queue, so that a late refresh would show up in the
    // checks below.
    LumistoTest::deliverQueuedCalls();

    EXPECT_EQ(stack->count(), steps + 1);
    EXPECT_EQ(stack->undoText(), "Set/Modified Band Label");
    EXPECT_EQ(labelOf(*document, frameId, 0, 0), "marker");
    // The refresh the edit caused was swallowed: the same table shows the new label.
    ASSERT_FALSE(lane.isNull());
    EXPECT_EQ(page.laneWidgets()[0], lane.data());
    // The model pointer from before the edit can still be used only because the lane widget was
    // found alive just above.
    EXPECT_EQ(model->index(0, 1).data().toString(), "marker");
    // With the flag true the page takes refreshes again, as the undo and redo below need.
    EXPECT_TRUE(page.ignoreCounter().active);

    // Undo refreshes the tables with the old label.
    stack->undo();
    EXPECT_EQ(page.laneWidgets()[0]->table()->model()->index(0, 1).data().toString(), "");

    // An edit the document does not take (its band is gone) pushes nothing
    // and must not swallow the next real refresh.
    lane = page.laneWidgets()[0];
    // Calls the table directly with an id that no band has, as if the band had vanished while its
    // label was being typed.
    lane->table()->onLabelEdited(987654, QStringLiteral("lost"));
    // Checks the index and not the count: after the undo the label step is still on the stack to
    // be redone, so the count is steps + 1.
    EXPECT_EQ(stack->index(), steps);
    EXPECT_TRUE(page.ignoreCounter().active);
    // Works only if the lost edit pushed nothing, since a new step would have discarded the one
    // waiting to be redone.
    stack->redo();
    EXPECT_EQ(page.laneWidgets()[0]->table()->model()->index(0, 1).data().toString(), "marker");

    // Typing the label a cell already holds changes nothing.
    EXPECT_FALSE(page.laneWidgets()[0]->table()->model()->setData(
        page.laneWidgets()[0]->table()->model()->index(0, 1), QStringLiteral("marker")));
}

// Sorting one table has to carry over to the others without them sending it back in a circle.
TEST(LaneTables, SortingOneLaneSortsEveryLaneOnce)
{
    TemporaryHome home;
    auto document = LumistoTest::documentOnGel(LumistoTest::tableGel());
    LumistoTest::addLanesWithBands(*document, {3, 4, 2});
    FakeApplicationWindow app;
    app.activate(document.get());
    MultiLaneTableWidget page(&app);
    page.attach(nullptr);
    ASSERT_EQ(page.laneCount(), 3);

    SingleLaneTable* first = page.laneWidgets()[0]->table();
    // Counts how often the first table announces a sort. If the other lanes passed the order back
    // to it, there would be more than one signal.
    QSignalSpy echoes(first, &SingleLaneTable::tableSortedOn);
    // The user clicks "Band No." to sort descending.
    first->horizontalHeader()->setSortIndicator(0, Qt::DescendingOrder);
    EXPECT_EQ(echoes.count(), 1);
    for (SingleLaneWidget* lane : page.laneWidgets()) {
        const QAbstractItemModel* model = lane->table()->model();
        EXPECT_EQ(lane->table()->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
        // Bands are numbered from 1, so in descending order the first row holds the band count: 3,
        // 4 and 2 for these lanes. Row 3 exists in all of them but has a band only in the second.
        EXPECT_EQ(model->index(0, 0).data().toInt(), static_cast<int>(lane->table()->bandCount()));
        // The empty rows stay below the bands.
        EXPECT_FALSE(model->index(3, 0).data().isValid() && lane->table()->bandCount() < 4);
    }
}

// Walks one panel through detection, undo, a change of document and a spell of being hidden. Each
// part starts from the state of the undo stack that the part before left behind.
TEST(LaneTables, PanelFollowsTheActiveDocumentAndEveryChange)
{
    TemporaryHome home;
    auto gel = LumistoTest::documentOnGel(LumistoTest::tableGel());
    auto empty = LumistoTest::documentOnGel(LumistoTest::tableGel());
    QString error;
    const int32_t frameId = gel->laneAndBandController()->detectLanes(error, nullptr);
    ASSERT_GE(frameId, 0) << error.toStdString();
    FakeApplicationWindow app;
    app.activate(gel.get());
    DataTableWidget panel(&app);
    panel.hide();
    // Showing the panel ties its page to the active document, which is why the gel is activated
    // beforehand.
    panel.show();

    MultiLaneTableWidget* page = panel.laneAndBandTable();
    ASSERT_EQ(panel.pages()->currentIndex(), DataTableWidget::LaneAndBandPage);
    const int lanes = page->laneCount();
    ASSERT_GT(lanes, 0);
    // Lanes have been detected but no bands yet, so each lane has a table with no rows.
    EXPECT_EQ(rowCounts(*page), QVector<int>(lanes, 0).toList());

    // Detect bands, undo, redo: every change shows.
    gel->laneAndBandController()->detectBands(ProtocolSettings(), frameId, -1, nullptr);
    // Kept as the reference for the redo and for the panel being shown again at the end.
    const QList<int> detected = rowCounts(*page);
    EXPECT_GT(*std::max_element(detected.cbegin(), detected.cend()), 0);
    gel->undoStack()->undo();
    EXPECT_EQ(rowCounts(*page), QVector<int>(lanes, 0).toList());
    gel->undoStack()->redo();
    EXPECT_EQ(rowCounts(*page), detected);
    gel->undoStack()->undo();
    // The first undo takes back the bands and this one the lanes, which leaves nothing to list and
    // brings up the message.
    gel->undoStack()->undo();
    EXPECT_EQ(panel.pages()->currentIndex(), DataTableWidget::MessagePage);
    EXPECT_EQ(panel.messageLabel()->text(), "No analysis data available");
    EXPECT_FALSE(panel.copyAction()->isEnabled());
    // Hiding the panel makes sense without data too, whereas copying needs a table.
    EXPECT_TRUE(panel.hideAction()->isEnabled());
    // Only the lanes come back. The band step is left to be redone while the panel is hidden.
    gel->undoStack()->redo();
    EXPECT_EQ(panel.pages()->currentIndex(), DataTableWidget::LaneAndBandPage);
    EXPECT_TRUE(panel.copyAction()->isEnabled());

    // Another document, then back.
    app.activate(empty.get());
    EXPECT_EQ(panel.pages()->currentIndex(), DataTableWidget::MessagePage);
    EXPECT_EQ(page->laneCount(), 0);
    app.activate(gel.get());
    EXPECT_EQ(page->laneCount(), lanes);

    // Hidden, the panel lets go of the document and ignores changes until shown.
    panel.hide();
    EXPECT_EQ(page->manager(), nullptr);
    app.activate(empty.get());
    app.activate(gel.get());
    gel->undoStack()->redo();
    // Neither the change of document nor the redone band step reached the hidden page.
    EXPECT_EQ(page->laneCount(), 0);
    panel.show();
    // Showing the panel reads the document as it is now, so the bands redone in the meantime
    // appear as well.
    EXPECT_EQ(rowCounts(*page), detected);
}
