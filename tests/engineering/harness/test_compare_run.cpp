// Judging results: the pass rule of each criterion and the summary rows.
#include "HarnessDatabase.h"

#include "harness/CompareRunDlg.h"
#include "harness/ImageDatabase.h"
#include "harness/LDTController.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QTableWidget>
#include <QTemporaryDir>

namespace {

// Six lanes expected, top 40 to 60, bottom 400 to 420.
ImageItem expecting(int numLanes)
{
    // The four floats are the top range and then the bottom range, each with its smaller number
    // first. Id 1 matches the image id of the results judged below, and the lane count is the one
    // value a case varies.
    return ImageItem(1, TagSet(), QStringLiteral("/x/gel.scn"), QDateTime::currentDateTime(), numLanes, 40.0f, 60.0f,
                     400.0f, 420.0f);
}

TEST(CompareRunDlg, PassRuleOfEachCriterion)
{
    using C = CompareRunDlg;
    // Rows 3 to 7 put one result to five criteria: 39.9 misses the top range of 40 to 60, so All,
    // Top and TopAndBottom fail, while 6 lanes equal 6 and 410 lies within 400 to 420, so Lanes
    // and Bottom pass.
    const struct
    {
        int expectedLanes;
        int lanes;
        float top;
        float bottom;
        // Zero expected lanes lift the position check for Top, Bottom and TopAndBottom, yet not
        // for All: with 0 lanes found, 0.0 and 900.0 fail while 50.0 and 410.0 pass. C::All |
        // C::Top fails because 5 lanes are not 6, although Top alone accepts the same result.
        int criteria;
        bool pass;
    } cases[] = {
        {6, 6, 40.0f, 420.0f, C::All, true},       // both limits are inside
        {6, 6, 60.0f, 400.0f, C::All, true},
        {6, 6, 39.9f, 410.0f, C::All, false},
        {6, 6, 39.9f, 410.0f, C::Top, false},
        {6, 6, 39.9f, 410.0f, C::Lanes, true},
        {6, 6, 39.9f, 410.0f, C::Bottom, true},
        {6, 6, 39.9f, 410.0f, C::TopAndBottom, false},
        {6, 5, 50.0f, 410.0f, C::Lanes, false},
        {6, 5, 50.0f, 410.0f, C::All, false},
        {6, 5, 50.0f, 410.0f, C::Top, true},
        {6, 6, 50.0f, 420.1f, C::Bottom, false},
        {0, 3, 0.0f, 900.0f, C::Top, true},        // no lanes expected: positions do not count
        {0, 3, 0.0f, 900.0f, C::Bottom, true},
        {0, 3, 0.0f, 900.0f, C::TopAndBottom, true},
        {0, 0, 0.0f, 900.0f, C::All, false},
        {0, 0, 50.0f, 410.0f, C::All, true},
        {6, 6, 50.0f, 410.0f, 0, false},           // no known criterion fails everything
        {6, 5, 50.0f, 410.0f, C::All | C::Top, false},  // the lowest bit decides
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.expectedLanes << " " << c.lanes << " " << c.top << " " << c.bottom
                                        << " criteria " << c.criteria);
        EXPECT_EQ(C::passes(c.criteria, expecting(c.expectedLanes), TestResultItem(1, 1, c.lanes, c.top, c.bottom)),
                  c.pass);
    }
}

TEST(CompareRunDlg, TableShowsEveryRunWithItsSummary)
{
    QTemporaryDir dir;
    // Three images expecting six lanes; one unset image takes part in no test.
    HarnessDatabase::create(dir.path(),
        "INSERT INTO Image VALUES (1, 1, 1, 4, 'a.scn', 100, 6, 40.0, 60.0, 400.0, 420.0);"
        "INSERT INTO Image VALUES (2, 1, 1, 4, 'b.scn', 200, 6, 40.0, 60.0, 400.0, 420.0);"
        "INSERT INTO Image VALUES (3, 1, 1, 4, 'c.scn', 300, 6, 40.0, 60.0, 400.0, 420.0);"
        "INSERT INTO Image VALUES (4, 1, 1, 4, 'd.scn', 400, -1, 40.0, 60.0, 400.0, 420.0);"
        "INSERT INTO Test VALUES (1, -1, -1, -1, 'all');"
        "INSERT INTO TestRun VALUES (1, 1, 1000);"
        "INSERT INTO TestRun VALUES (2, 1, 2000);"
        "INSERT INTO ImageTestResult VALUES (1, 1, 6, 40.0, 420.0);"
        "INSERT INTO ImageTestResult VALUES (1, 2, 6, 39.9, 410.0);"
        "INSERT INTO ImageTestResult VALUES (1, 3, 5, 50.0, 410.0);"
        "INSERT INTO ImageTestResult VALUES (1, 4, 6, 50.0, 410.0);"
        "INSERT INTO ImageTestResult VALUES (2, 1, 6, 50.0, 410.0);");
    LDTController controller(nullptr, dir.path());
    CompareRunDlg dialog(nullptr, &controller);
    auto* table = dialog.findChild<QTableWidget*>(QStringLiteral("resultsTableWidget"));
    ASSERT_NE(table, nullptr);

    // Rows: the two summaries, then the images newest first; columns: the runs newest first.
    ASSERT_EQ(table->rowCount(), 5);
    ASSERT_EQ(table->columnCount(), 2);
    // Image dates 300, 200 and 100 put c in row 2, b in row 3 and a in row 4. The header shows the
    // base name and keeps the full path under Qt::UserRole.
    EXPECT_EQ(table->verticalHeaderItem(2)->text(), QStringLiteral("c"));
    EXPECT_EQ(table->verticalHeaderItem(4)->data(Qt::UserRole).toString(), QDir(dir.path()).filePath("a.scn"));
    // Column 0 is run 2, dated 2000, which has a result for a.scn alone: the total counts results
    // of the run, not images of the test.
    EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("1/1"));
    EXPECT_EQ(table->item(1, 0)->text(), QStringLiteral("100.0%"));
    // The unset image's result is not counted.
    EXPECT_EQ(table->item(0, 1)->text(), QStringLiteral("1/3"));
    // Run 1 passes a.scn at both limits, fails b.scn at 39.9 and c.scn with 5 lanes, which makes 1
    // of 3. Counting d.scn would raise the total to 4.
    EXPECT_EQ(table->item(1, 1)->text(), QStringLiteral("33.3%"));
    EXPECT_EQ(table->item(4, 1)->text(), QStringLiteral("Pass"));
    EXPECT_EQ(table->item(3, 1)->text(), QStringLiteral("Fail"));
    // Run 2 holds no result for c.scn, so the cell has no item at all; code that reads a cell must
    // check for null.
    EXPECT_EQ(table->item(2, 0), nullptr);
    EXPECT_TRUE(table->item(4, 1)->toolTip().startsWith(QStringLiteral("Top Target:\t40.0-60.0 \tTop Result:\t40.0\n")));

    // Another criterion judges the same results again.
    auto* criteria = dialog.findChild<QComboBox*>(QStringLiteral("criteriaComboBox"));
    // The table is read again with no event loop in between, so the new verdicts must be in place
    // when setCurrentIndex returns. By lanes alone, 39.9 no longer counts against b.scn, and c.scn
    // with 5 lanes is the one failure.
    criteria->setCurrentIndex(criteria->findText(QStringLiteral("Lanes")));
    EXPECT_EQ(table->item(0, 1)->text(), QStringLiteral("2/3"));
    EXPECT_EQ(table->item(1, 1)->text(), QStringLiteral("66.7%"));
}

TEST(CompareRunDlg, TestWithoutRunsShowsOneEmptyColumn)
{
    QTemporaryDir dir;
    HarnessDatabase::create(dir.path(), "INSERT INTO Image VALUES (1, 1, 1, 4, 'a.scn', 100, 6, 40, 60, 400, 420);"
                                      "INSERT INTO Test VALUES (1, -1, -1, -1, 'all');");
    LDTController controller(nullptr, dir.path());
    CompareRunDlg dialog(nullptr, &controller);
    auto* table = dialog.findChild<QTableWidget*>(QStringLiteral("resultsTableWidget"));
    ASSERT_EQ(table->columnCount(), 1);
    EXPECT_EQ(table->horizontalHeaderItem(0)->text(), QStringLiteral("None"));
    // Without a run there is nothing to sum up: the summary cell stays unset instead of showing
    // 0/0.
    EXPECT_EQ(table->item(0, 0), nullptr);
}

} // namespace
