/*
 * Measures a number table by laying it out in a scratch text document with the printer as paint
 * device, and picks a font size and a split of the columns from the results. fitTableToPage drives
 * the work: it puts the whole table to tableFitsPage at one or two sizes, then growing groups of
 * columns cut out by tableColumns. A trial builds its own document, so nothing carries over from
 * one to the next, but a wide table costs about one layout per column.
 */
#include "output/PageTableFit.h"

#include "output/ReportElement_NumberTable.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QPrinter>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

#include <cmath>

namespace {

// The smallest step the font takes before the columns are split.
constexpr qreal kFontStep = 1.0;
// The floor for the reduced size: a base of 6.5 points is tried again at 6, not at 5.5.
constexpr qreal kSmallestPointSize = 6.0;

// The resolution a text document's own lengths are given in when it prints:
// the screen's, as the printing text document assumes.
qreal sourceDpi()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return std::round(screen->logicalDotsPerInchX());
    return 96.0;
}

// Looks at the character before the start of each line after the first. "Total area" broken before
// "area" has its second line at 6 with a space at 5 and passes; "12345" broken after "123" has it
// at 3 with a digit at 2 and fails.
bool blockBreaksOnlyBetweenWords(const QTextBlock& block)
{
    const QTextLayout* layout = block.layout();
    if (!layout)
        return true;
    const QString text = block.text();
    for (int i = 1; i < layout->lineCount(); ++i) {
        const int start = layout->lineAt(i).textStart();
        if (start <= 0 || start > text.size() || !text.at(start - 1).isSpace())
            return false;
    }
    return true;
}

} // namespace

// A row too short for a column yields an empty cell, so the cut rows all have as many cells as
// there are columns.
QList<QStringList> tableColumns(const QList<QStringList>& rows, const QList<int>& columns)
{
    QList<QStringList> cut;
    for (const QStringList& row : rows) {
        QStringList cells;
        for (int column : columns)
            cells.append(row.value(column));
        cut.append(cells);
    }
    return cut;
}

bool tableFitsPage(const QList<QStringList>& rows, const QFont& font, qreal pointSize, QPrinter* printer)
{
    if (!printer || rows.isEmpty())
        return true;
    QTextDocument scratch;
    scratch.setUndoRedoEnabled(false);
    scratch.setDefaultFont(font);
    scratch.documentLayout()->setPaintDevice(printer);
    // The printed report's frame: 2 cm margins in the document's own units,
    // on the printer's page.
    const int margin = int((2 / 2.54) * sourceDpi());
    QTextFrameFormat frame = scratch.rootFrame()->frameFormat();
    frame.setLeftMargin(margin);
    frame.setRightMargin(margin);
    frame.setTopMargin(margin);
    frame.setBottomMargin(margin);
    scratch.rootFrame()->setFrameFormat(frame);
    scratch.setPageSize(QSizeF(printer->width(), printer->height()));

    QTextCursor cursor(&scratch);
    ReportElement_NumberTable table(rows);
    table.setPointSize(pointSize);
    table.render(cursor, nullptr);
    scratch.documentLayout()->documentSize(); // lays the whole document out

    QTextTable* laid = nullptr;
    for (QTextFrame* child : scratch.rootFrame()->childFrames()) {
        if ((laid = qobject_cast<QTextTable*>(child)))
            break;
    }
    if (!laid)
        return true;
    const QRectF tableRect = scratch.documentLayout()->frameBoundingRect(laid);
    // The margin is in screen units while the laid-out table is in printer pixels. At 96 dpi the
    // margin is 75; on a 1200 dpi printer that is 937.5 pixels.
    const qreal textRight = printer->width() - margin * printer->logicalDpiX() / sourceDpi();
    // Half a pixel of tolerance keeps rounding in the layout from counting as an overflow.
    if (tableRect.right() > textRight + 0.5)
        return false;
    for (int row = 0; row < laid->rows(); ++row) {
        for (int column = 0; column < laid->columns(); ++column) {
            const QTextTableCell cell = laid->cellAt(row, column);
            for (QTextFrame::iterator it = cell.begin(); !it.atEnd(); ++it) {
                if (it.currentBlock().isValid() && !blockBreaksOnlyBetweenWords(it.currentBlock()))
                    return false;
            }
        }
    }
    return true;
}

PageTableFit fitTableToPage(const QList<QStringList>& rows, const QFont& font, QPrinter* printer)
{
    PageTableFit fit;
    const int columns = rows.isEmpty() ? 0 : rows.first().size();
    QList<int> all;
    for (int column = 0; column < columns; ++column)
        all.append(column);
    // pointSizeF() is -1 for a font set in pixels; 8 points stand in for it.
    const qreal base = font.pointSizeF() > 0 ? font.pointSizeF() : 8.0;
    const qreal smaller = std::max(kSmallestPointSize, base - kFontStep);
    fit.pointSize = base;
    // A single column cannot be split further, so it is accepted unmeasured.
    if (!printer || columns <= 1 || tableFitsPage(rows, font, base, printer)) {
        fit.columnGroups.append(all);
        return fit;
    }
    fit.pointSize = smaller;
    if (tableFitsPage(rows, font, smaller, printer)) {
        fit.columnGroups.append(all);
        return fit;
    }
    // Deal the columns out: each table holds the key column and as many of
    // the next columns as fit beside it (at least one).
    QList<int> group{0};
    for (int column = 1; column < columns; ++column) {
        QList<int> wider = group;
        wider.append(column);
        // If columns 0 to 2 fit and 3 does not, the groups become {0,1,2} and {0,3,...}. A column
        // too wide even beside the key alone still gets its place.
        if (group.size() > 1 && !tableFitsPage(tableColumns(rows, wider), font, smaller, printer)) {
            fit.columnGroups.append(group);
            group = QList<int>{0, column};
        } else {
            group = wider;
        }
    }
    fit.columnGroups.append(group);
    return fit;
}
