/*
 * Renders report elements into fresh QTextDocuments and reads back the rich text that results:
 * blocks, character formats, tables, image resources and rulers. The tests pass render() a cursor
 * and a null second argument, then look the result up through the helpers at the top. Elements
 * rendered one after another share a single cursor, so formatting left behind by one would show in
 * the next, and several tests look for just that.
 */
#include "output/ReportElement_HR.h"
#include "output/ReportElement_ImageFmt.h"
#include "output/ReportElement_NumberTable.h"
#include "output/ReportElement_Table.h"
#include "output/ReportElement_Text.h"

#include <QFont>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <gtest/gtest.h>

namespace {

// The first table of a document, or null.
QTextTable* firstTable(QTextDocument& document)
{
    // Only direct children of the root frame are searched, so a table nested in another frame or
    // table is not found.
    for (QTextFrame* frame : document.rootFrame()->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(frame))
            return table;
    }
    return nullptr;
}

// Returns the text between the first and last cursor position of a cell. An empty cell has both at
// the same place and gives an empty string; a cell of several paragraphs would give them joined by
// Unicode paragraph separators, not newlines.
QString cellText(QTextTable* table, int row, int column)
{
    const QTextTableCell cell = table->cellAt(row, column);
    QTextCursor from = cell.firstCursorPosition();
    from.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    return from.selectedText();
}

// Finds the first block whose whole text equals the argument; a partial match does not count.
// Without a match the returned block is invalid, so callers test isValid() before relying on it.
QTextBlock blockWithText(QTextDocument& document, const QString& text)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.text() == text)
            return block;
    }
    return QTextBlock();
}

} // namespace

TEST(ReportElements, TextTakesItsOwnWeightAndSizeWhateverCameBefore)
{
    QTextDocument document;
    // The default size of 20 differs from both element sizes, so a size taken from the document
    // instead of the element would be noticed.
    document.setDefaultFont(QFont(QStringLiteral("Arial"), 20));
    QTextCursor cursor(&document);
    ReportElement_Text title(QStringLiteral("Title <b>kept</b>"), 14, true, false);
    title.setAlignment(Qt::AlignCenter);
    // The opposite of the title in weight and slant, and with no alignment set, so anything
    // carried over from the title shows up here.
    ReportElement_Text body(QStringLiteral("Body"), 10, false, true);
    title.render(cursor, nullptr);
    body.render(cursor, nullptr);

    // Written as text, never read as markup.
    const QTextBlock first = blockWithText(document, QStringLiteral("Title <b>kept</b>"));
    ASSERT_TRUE(first.isValid()) << document.toPlainText().toStdString();
    EXPECT_EQ(first.blockFormat().alignment(), Qt::AlignCenter);
    const QTextBlock second = blockWithText(document, QStringLiteral("Body"));
    ASSERT_TRUE(second.isValid());
    // The first fragment holds the format of the characters themselves, which is where weight,
    // size and slant are stored; the block format holds only the alignment.
    const QTextCharFormat format = second.begin().fragment().charFormat();
    EXPECT_EQ(format.fontWeight(), QFont::Normal);
    EXPECT_EQ(format.fontPointSize(), 10);
    EXPECT_TRUE(format.fontItalic());
    // A block without an alignment reads back as AlignLeft alone. The extra AlignVCenter shows
    // that the element wrote its own alignment after the centred title.
    EXPECT_EQ(second.blockFormat().alignment(), Qt::AlignLeft | Qt::AlignVCenter);
    // The cursor must end at the end of the document, because the next element is written from
    // where it stands.
    EXPECT_EQ(cursor.position(), document.rootFrame()->lastPosition());
}

TEST(ReportElements, ImageGoesIntoEveryDocumentAndLeavesTheAlignmentAsBefore)
{
    // The pixmap is 40 x 20 while the format asks for 80 x 40. The stored resource must keep the
    // pixmap's own size, with the enlargement left to the format.
    QPixmap picture(40, 20);
    picture.fill(Qt::blue);
    QTextImageFormat format;
    format.setName(QStringLiteral("ImgTest"));
    format.setWidth(80);
    format.setHeight(40);
    ReportElement_ImageFmt image(picture, QUrl(QStringLiteral("ImgTest")), format);
    image.setAlignment(Qt::AlignHCenter);

    // Image resources belong to one document, so the same element has to register its picture
    // again in the second. An element that did so only once would fail on pass 1.
    for (int pass = 0; pass < 2; ++pass) {
        QTextDocument document;
        QTextCursor cursor(&document);
        ReportElement_Text(QStringLiteral("before"), 10, false, false).render(cursor, nullptr);
        image.render(cursor, nullptr);
        ReportElement_Text(QStringLiteral("after"), 10, false, false).render(cursor, nullptr);
        const QVariant resource = document.resource(QTextDocument::ImageResource, QUrl(QStringLiteral("ImgTest")));
        ASSERT_TRUE(resource.isValid()) << pass;
        EXPECT_EQ(resource.value<QPixmap>().size(), QSize(40, 20));
        EXPECT_NE(blockWithText(document, QStringLiteral("after")).blockFormat().alignment() & Qt::AlignHCenter,
                  Qt::AlignHCenter);
        bool centredImage = false;
        // An inline image stands in the block text as a single object replacement character, so a
        // block holding nothing else is the image's paragraph.
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            if (block.text() == QString(QChar::ObjectReplacementCharacter))
                centredImage = block.blockFormat().alignment() == Qt::AlignHCenter;
        }
        EXPECT_TRUE(centredImage);
    }
}

TEST(ReportElements, TableCellsStayAsGivenAndTheFirstRowSetsTheWidth)
{
    struct Case
    {
        const char* name;
        QList<QStringList> rows;
        int columns;
        QStringList firstRow;
        QStringList lastRow;
        // True where 20 and 80 percent columns are expected; in these cases that goes with two
        // columns, and the three-column table has no width constraints.
        bool twentyEighty;
    };
    // The first row fixes the column count. With a first row of a, b the later row c, d, e loses
    // its e; with a first row of a, b, c the later row d is filled up with two empty cells.
    const Case cases[] = {
        // A comma inside a cell is part of the cell.
        {"comma", {{"Quantity", "2,5"}}, 2, {"Quantity", "2,5"}, {"Quantity", "2,5"}, true},
        {"short first row", {{"a", "b"}, {"c", "d", "e"}}, 2, {"a", "b"}, {"c", "d"}, true},
        {"short later row", {{"a", "b", "c"}, {"d"}}, 3, {"a", "b", "c"}, {"d", "", ""}, false},
        {"markup", {{"<b>x</b>", "&amp;"}}, 2, {"<b>x</b>", "&amp;"}, {"<b>x</b>", "&amp;"}, true},
    };
    for (const Case& c : cases) {
        QTextDocument document;
        QTextCursor cursor(&document);
        ReportElement_Table element(c.rows);
        element.render(cursor, nullptr);
        QTextTable* table = firstTable(document);
        ASSERT_NE(table, nullptr) << c.name;
        EXPECT_EQ(table->rows(), c.rows.size()) << c.name;
        ASSERT_EQ(table->columns(), c.columns) << c.name;
        // For a table of one row both lists are read from that same row.
        QStringList first, last;
        for (int column = 0; column < c.columns; ++column) {
            first << cellText(table, 0, column);
            last << cellText(table, table->rows() - 1, column);
        }
        EXPECT_EQ(first, c.firstRow) << c.name;
        EXPECT_EQ(last, c.lastRow) << c.name;
        const QVector<QTextLength> widths = table->format().columnWidthConstraints();
        if (c.twentyEighty) {
            ASSERT_EQ(widths.size(), 2) << c.name;
            EXPECT_EQ(widths[0], QTextLength(QTextLength::PercentageLength, 20));
            EXPECT_EQ(widths[1], QTextLength(QTextLength::PercentageLength, 80));
        } else {
            EXPECT_TRUE(widths.isEmpty()) << c.name;
        }
        EXPECT_EQ(table->cellAt(0, 0).firstCursorPosition().blockFormat().alignment(), Qt::AlignLeft);
        EXPECT_EQ(table->format().border(), 2.0);
    }
}

TEST(ReportElements, RuleIsDrawnBetweenParagraphs)
{
    QTextDocument document;
    QTextCursor cursor(&document);
    ReportElement_Text(QStringLiteral("above"), 10, false, false).render(cursor, nullptr);
    ReportElement_HR().render(cursor, nullptr);
    ReportElement_Text(QStringLiteral("below"), 10, false, false).render(cursor, nullptr);
    int rules = 0;
    // A new block can take over the format of the one before it, so a count of exactly one also
    // shows that the paragraph below the rule did not inherit the ruler.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth))
            ++rules;
    }
    EXPECT_EQ(rules, 1);
    EXPECT_TRUE(blockWithText(document, QStringLiteral("below")).isValid());
}

TEST(ReportElements, NumberTablesSplitExportLinesAndAlignRight)
{
    struct Case
    {
        const char* name;
        QStringList lines;
        QList<QStringList> cells;
    };
    // A comma at the end of a line adds no fourth cell, while the gap in 1,,3 stays as an empty
    // one. Quotes are removed and protect the comma in 2,5. The first line sets the columns, so
    // c,d,e under a,b keeps only c and d.
    const Case cases[] = {
        {"trailing comma", {"1,2,3,"}, {{"1", "2", "3"}}},
        {"empty middle", {"1,,3"}, {{"1", "", "3"}}},
        {"quoted comma", {"\"Band\",\"Quantity\"", "\"1\",\"2,5\""}, {{"Band", "Quantity"}, {"1", "2,5"}}},
        {"longer later line", {"a,b", "c,d,e"}, {{"a", "b"}, {"c", "d"}}},
    };
    for (const Case& c : cases) {
        QTextDocument document;
        QTextCursor cursor(&document);
        ReportElement_NumberTable(c.lines).render(cursor, nullptr);
        QTextTable* table = firstTable(document);
        ASSERT_NE(table, nullptr) << c.name;
        // Row and column counts are asserted, not just expected, because the loops below use them
        // to index the expected cells.
        ASSERT_EQ(table->rows(), c.cells.size()) << c.name;
        ASSERT_EQ(table->columns(), c.cells.first().size()) << c.name;
        for (int row = 0; row < table->rows(); ++row) {
            for (int column = 0; column < table->columns(); ++column)
                EXPECT_EQ(cellText(table, row, column), c.cells[row][column]) << c.name;
        }
        EXPECT_EQ(table->cellAt(0, 0).firstCursorPosition().blockFormat().alignment(), Qt::AlignRight);
        // Two of the cases have two columns, yet get no 20 and 80 percent split as a
        // ReportElement_Table of that shape does.
        EXPECT_TRUE(table->format().columnWidthConstraints().isEmpty());
    }
}
