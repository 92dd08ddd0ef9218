/*
 * Writes a grid of strings as a rich-text table. render() takes its size from the rows and asks
 * the virtual tableFormat() and cellFormat() for the look, so a subclass changes widths or
 * alignment without touching the writing loop.
 */
#include "output/ReportElement_BaseTable.h"

#include <QTextCursor>
#include <QTextFrame>
#include <QTextTable>

ReportElement_BaseTable::ReportElement_BaseTable(const QList<QStringList>& rows) : mRows(rows) {}

ReportElement_BaseTable::~ReportElement_BaseTable() = default;

QString ReportElement_BaseTable::cell(int row, int column) const
{
    if (row < 0 || row >= mRows.size())
        return QString();
    // value() gives an empty string past the row's end: with the rows {a, b} and {c}, cell(1, 1)
    // is empty.
    return mRows.at(row).value(column);
}

QTextTableFormat ReportElement_BaseTable::tableFormat() const
{
    QTextTableFormat format;
    format.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    format.setBorder(2.0);
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Groove);
    format.setCellSpacing(0);
    format.setCellPadding(2.0);
    return format;
}

QTextBlockFormat ReportElement_BaseTable::cellFormat(const QTextCursor& cellCursor) const
{
    return cellCursor.blockFormat();
}

void ReportElement_BaseTable::render(QTextCursor& cursor, ProgressDialog*)
{
    // Taken before the table goes in, as the cursor then stands in a cell, where the current frame
    // is the table.
    QTextFrame* frame = cursor.currentFrame();
    cursor.insertBlock();
    const int rows = rowCount();
    const int columns = columnCount();
    if (rows > 0 && columns > 0) {
        QTextTable* table = cursor.insertTable(rows, columns, tableFormat());
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                const QTextTableCell tableCell = table->cellAt(row, column);
                if (!tableCell.isValid())
                    continue;
                QTextCursor cellCursor = tableCell.firstCursorPosition();
                cellCursor.setBlockFormat(cellFormat(cellCursor));
                QTextCharFormat format = tableCell.format();
                if (mPointSize > 0.0)
                    format.setFontPointSize(mPointSize);
                cellCursor.insertText(cell(row, column), format);
            }
        }
    }
    // Leaves the table, so that the next element is written below it and not into a cell.
    cursor.setPosition(frame->lastPosition());
    cursor.insertText(QStringLiteral("\n"));
}
