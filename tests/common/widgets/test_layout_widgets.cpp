// Widgets that keep narrow columns narrow: a check box whose text wraps, and
// a stacked widget sized after the page it shows.
#include "widgets/CurrentPageSize.h"
#include "widgets/WrappingCheckBox.h"

#include <QCheckBox>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

TEST(WrappingCheckBox, GivenRoomItIsAPlainCheckBoxInANarrowColumnItsTextWrapsAndStillToggles)
{
    const QString text = QStringLiteral("Force through origin");
    QCheckBox plain(text);
    WrappingCheckBox box(text);
    EXPECT_EQ(box.text(), text);
    EXPECT_LE(std::abs(box.sizeHint().width() - plain.sizeHint().width()), 2);
    EXPECT_EQ(box.sizeHint().height(), plain.sizeHint().height());
    EXPECT_EQ(box.heightForWidth(box.sizeHint().width()), plain.sizeHint().height());
    // As narrow as its longest word, on more lines.
    EXPECT_LT(box.minimumSizeHint().width(), plain.sizeHint().width() * 3 / 4);
    EXPECT_GE(box.minimumSizeHint().height(), 2 * box.fontMetrics().height());

    QWidget column;
    auto* layout = new QVBoxLayout(&column);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* wrapped = new WrappingCheckBox(text, &column);
    layout->addWidget(wrapped);
    layout->addStretch();
    column.resize(box.minimumSizeHint().width(), 200);
    column.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&column));
    EXPECT_LE(wrapped->width(), column.width());
    EXPECT_GE(wrapped->height(), 2 * wrapped->fontMetrics().height());
    // The last line answers a click like the first.
    QTest::mouseClick(wrapped, Qt::LeftButton, Qt::NoModifier, QPoint(wrapped->width() - 4, wrapped->height() - 4));
    EXPECT_TRUE(wrapped->isChecked());
    EXPECT_FALSE(wrapped->grab().isNull());
}

namespace {

// A page whose contents need the given room.
QWidget* pageNeeding(const QSize& room)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* contents = new QWidget(page);
    contents->setMinimumSize(room);
    layout->addWidget(contents);
    return page;
}

} // namespace

TEST(CurrentPageSize, AStackIsAsLargeAsThePageItShows)
{
    QStackedWidget stack;
    QWidget* narrow = pageNeeding(QSize(40, 30));
    stack.addWidget(narrow);
    stack.addWidget(pageNeeding(QSize(300, 200)));
    followCurrentPageSize(&stack);
    EXPECT_EQ(stack.minimumSizeHint(), QSize(40, 30));
    stack.setCurrentIndex(1);
    EXPECT_EQ(stack.minimumSizeHint(), QSize(300, 200));
    stack.setCurrentIndex(0);
    EXPECT_EQ(stack.minimumSizeHint(), QSize(40, 30));
    // Each page has its own policy back when it is shown again.
    EXPECT_EQ(narrow->sizePolicy(), QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred));
    // A page added later is sized in once the stack is fitted again.
    stack.addWidget(pageNeeding(QSize(500, 20)));
    fitStackToCurrentPage(&stack);
    EXPECT_EQ(stack.minimumSizeHint(), QSize(40, 30));
}
