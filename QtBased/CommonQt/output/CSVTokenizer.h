// Splits the delimited text lines that the table exports write back into
// cells: the HTML table of the clipboard, the spreadsheet and the report's
// number tables are all laid out from them.
#pragma once

#include <QChar>
#include <QList>
#include <QStringList>

class CSVTokenizer
{
public:
    // Splits every line at once.
    CSVTokenizer(const QStringList& lines, QChar separator);
    virtual ~CSVTokenizer();

    // One row per input line.
    int rowCount() const { return mRows.size(); }
    // The number of cells of the first row; 0 without rows.
    int columnCount() const;
    // Empty for a row or cell that does not exist.
    QString cell(int row, int column) const;
    const QStringList& row(int row) const { return mRows.at(row); }

    // The cells of one line. A quoted cell runs to its closing quote, in which
    // a doubled quote stands for one quote; blanks before a cell are dropped;
    // a separator at the very end of a line adds no empty cell.
    static QStringList splitLine(const QString& line, QChar separator);

private:
    void parse();

    QChar mSeparator;
    QStringList mLines;
    QList<QStringList> mRows;
};
