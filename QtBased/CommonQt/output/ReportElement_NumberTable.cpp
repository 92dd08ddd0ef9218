/*
 * Turns delimited lines into rows of cells and shows them right aligned; the table itself is
 * written by the base class, which calls cellFormat() for each cell.
 */
#include "output/ReportElement_NumberTable.h"

#include "output/CSVTokenizer.h"

ReportElement_NumberTable::ReportElement_NumberTable(const QStringList& lines)
    : ReportElement_BaseTable(splitLines(lines))
{
}

ReportElement_NumberTable::ReportElement_NumberTable(const QList<QStringList>& rows) : ReportElement_BaseTable(rows) {}

ReportElement_NumberTable::~ReportElement_NumberTable() = default;

// Static, as the constructor needs the result before the base class exists.
QList<QStringList> ReportElement_NumberTable::splitLines(const QStringList& lines)
{
    QStringList trimmed;
    // A line "1,2," becomes "1,2", while "1,2,," becomes "1,2,": a closing comma ends the last
    // cell and does not start another.
    for (const QString& line : lines)
        trimmed.append(line.endsWith(QLatin1Char(',')) ? line.left(line.size() - 1) : line);
    const CSVTokenizer tokenizer(trimmed, QLatin1Char(','));
    QList<QStringList> rows;
    for (int row = 0; row < tokenizer.rowCount(); ++row) {
        QStringList cells;
        // Rows longer than the first are cut by the table; shorter ones get empty cells.
        for (int column = 0; column < tokenizer.columnCount(); ++column)
            cells.append(tokenizer.cell(row, column));
        rows.append(cells);
    }
    return rows;
}

QTextBlockFormat ReportElement_NumberTable::cellFormat(const QTextCursor& cellCursor) const
{
    QTextBlockFormat format = ReportElement_BaseTable::cellFormat(cellCursor);
    format.setAlignment(Qt::AlignRight);
    return format;
}
