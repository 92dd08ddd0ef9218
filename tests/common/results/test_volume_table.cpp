#include "results/DataTableWidget.h"
#include "results/MultiLaneTableWidget.h"
#include "results/VolumeAttributes.h"
#include "results/VolumeTable.h"
#include "results/VolumeTableModel.h"
#include "results/VolumeTableWidget.h"

#include "document/UndoStack.h"
#include "settings/FKSettings.h"

#include "FakeApplicationWindow.h"
#include "TableFixtures.h"
#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QAction>
#include <QHeaderView>
#include <QStackedWidget>
#include <QTabBar>

using LumistoTest::FakeApplicationWindow;
using LumistoTest::squareVolume;

namespace {

// The displayed column of an attribute in the one-row-per-volume table.
int columnOf(const VolumeTable& table, int attribute) { return table.volumeModel()->displayed().indexOf(attribute); }

QList<double> columnValues(const VolumeTable& table, int attribute)
{
    QList<double> values;
    const int column = columnOf(table, attribute);
    for (int r = 0; r < table.model()->rowCount(); ++r)
        values << table.model()->index(r, column).data().toString().remove(',').toDouble();
    return values;
}

} // namespace

TEST(VolumeTable, UserSortSurvivesReloadsAndTheTurnedTableDoesNotSort)
{
    TemporaryHome home;
    auto document = LumistoTest::documentOnGel(LumistoTest::tableGel());
    VolumeController* volumes = document->volumeController();
    volumes->addVolume(squareVolume(20, 20, 10), VolumeUndo::AddRectangle);
    volumes->addVolume(squareVolume(100, 40, 30), VolumeUndo::AddRectangle);
    volumes->addVolume(squareVolume(200, 60, 20), VolumeUndo::AddRectangle);
    FakeApplicationWindow app;
    app.activate(document.get());
    DataTableWidget panel(&app);
    panel.hide();
    panel.show();

    // A document with volumes only opens on the volume tab.
    EXPECT_EQ(panel.tabBar()->currentIndex(), 1);
    EXPECT_EQ(panel.pages()->currentIndex(), DataTableWidget::VolumePage);
    VolumeTable* table = panel.volumeTable()->table();
    ASSERT_EQ(table->model()->rowCount(), 3);

    // The user sorts by area, largest first.
    const int area = columnOf(*table, VolumeAttributes::Area);
    table->sortByColumn(area, Qt::DescendingOrder);
    auto descending = [](QList<double> values) {
        return std::is_sorted(values.crbegin(), values.crend()) && values.first() > values.last();
    };
    EXPECT_TRUE(descending(columnValues(*table, VolumeAttributes::Area)));

    // A new volume and an options change reload the table; the sort stays.
    volumes->addVolume(squareVolume(300, 100, 40), VolumeUndo::AddRectangle);
    ASSERT_EQ(table->model()->rowCount(), 4);
    EXPECT_EQ(table->horizontalHeader()->sortIndicatorSection(), area);
    EXPECT_TRUE(descending(columnValues(*table, VolumeAttributes::Area)));
    panel.volumeTable()->settingsChanged();
    EXPECT_TRUE(descending(columnValues(*table, VolumeAttributes::Area)));

    // Turned: one column per volume, numbered by position, no number row, no sorting.
    panel.onHorizVertical();
    EXPECT_FALSE(FKSettings().volumeTableOrientation());
    EXPECT_FALSE(table->rowPerVolume());
    EXPECT_EQ(table->model()->columnCount(), 4);
    EXPECT_EQ(table->model()->rowCount(), VolumeAttributes::kColumnCount - 1);
    EXPECT_EQ(table->model()->headerData(0, Qt::Horizontal).toString(), "1");
    EXPECT_EQ(table->model()->headerData(3, Qt::Horizontal).toString(), "4");
    EXPECT_EQ(table->model()->headerData(0, Qt::Vertical).toString(), "Label");
    EXPECT_FALSE(table->isSortingEnabled());
    // Columns follow the running numbers.
    EXPECT_EQ(table->model()->index(0, 0).data().toString(), "U1");
    EXPECT_EQ(table->model()->index(0, 3).data().toString(), "U4");

    // Back to rows: the earlier sort is forgotten.
    panel.onHorizVertical();
    EXPECT_TRUE(table->isSortingEnabled());
    EXPECT_EQ(table->horizontalHeader()->sortIndicatorSection(), 0);
}

TEST(VolumeTable, LastVolumeGoneShowsTheMessageAndBack)
{
    TemporaryHome home;
    auto document = LumistoTest::documentOnGel(LumistoTest::tableGel());
    VolumeController* volumes = document->volumeController();
    volumes->addVolume(squareVolume(20, 20, 10), VolumeUndo::AddRectangle);
    FakeApplicationWindow app;
    app.activate(document.get());
    DataTableWidget panel(&app);
    panel.hide();
    panel.show();
    ASSERT_EQ(panel.pages()->currentIndex(), DataTableWidget::VolumePage);

    volumes->deleteVolumes(document->volumeManager()->volumes());
    EXPECT_EQ(panel.pages()->currentIndex(), DataTableWidget::MessagePage);
    EXPECT_FALSE(panel.settingsAction()->isEnabled());
    document->undoStack()->undo();
    EXPECT_EQ(panel.pages()->currentIndex(), DataTableWidget::VolumePage);
    EXPECT_TRUE(panel.settingsAction()->isEnabled());
    // Without an export layer there is no spreadsheet to export to.
    EXPECT_FALSE(panel.spreadsheetAction()->isEnabled());

    // A page request from the other tab's table changes nothing.
    emit panel.laneAndBandTable()->showPage(DataTableWidget::MessagePage, QStringLiteral("ignored"));
    EXPECT_EQ(panel.pages()->currentIndex(), DataTableWidget::VolumePage);

    // Switching tabs moves the attachment: the volume table lets go.
    panel.tabBar()->setCurrentIndex(0);
    EXPECT_FALSE(panel.volumeTable()->isConnected());
    EXPECT_EQ(panel.pages()->currentIndex(), DataTableWidget::MessagePage);
}
