// The colour combo box: the user's choice reported with its colour, colours
// shown whether or not the list has them, and an extra first entry.
#include "widgets/ColorComboBox.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

TEST(ColorComboBox, ReportsChosenColoursAndShowsAnyColour)
{
    ColorComboBox box;
    box.insertStandardColors();
    box.insertColor(0, QColor(0, 0, 0, 0), QStringLiteral("Transparent"));
    ASSERT_EQ(box.count(), 18);
    EXPECT_EQ(box.itemText(0), "Transparent");
    EXPECT_EQ(box.color(0).alpha(), 0);
    EXPECT_EQ(box.findColor(Qt::black), 1);

    QSignalSpy chosen(&box, SIGNAL(activated(QColor)));
    box.setCurrentColor(Qt::blue);
    EXPECT_EQ(box.currentText(), "Blue");
    // Shown in code: not a choice of the user.
    EXPECT_EQ(chosen.count(), 0);
    box.show();
    QTest::keyClick(&box, Qt::Key_Down);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.first().first().value<QColor>(), QColor(Qt::darkBlue));

    // A colour the list lacks gets one "Custom" entry, reused by the next one.
    box.setCurrentColor(QColor(12, 34, 56));
    box.setCurrentColor(QColor(65, 43, 21));
    EXPECT_EQ(box.count(), 19);
    EXPECT_EQ(box.currentText(), "Custom");
    EXPECT_EQ(box.currentColor(), QColor(65, 43, 21));
    box.setCurrentColor(Qt::red);
    EXPECT_EQ(box.currentText(), "Red");
    EXPECT_EQ(box.count(), 19);
}
