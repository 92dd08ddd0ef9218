// A table of text cells in the report. Rows are kept as lists of cells, so a
// cell that holds a comma ("1,5") stays one cell. The table is as wide as its
// first row; cells a later row has beyond that are not shown, and a shorter
// row leaves its last cells empty.
#pragma once

#include "output/ReportElementIF.h"

#include <QList>
#include <QStringList>
#include <QTextBlockFormat>
#include <QTextTableFormat>

class ReportElement_BaseTable : public ReportElementIF
{
public:
    explicit ReportElement_BaseTable(const QList<QStringList>& rows);
    ~ReportElement_BaseTable() override;

    void render(QTextCursor& cursor, ProgressDialog* progress) override;

    virtual QTextTableFormat tableFormat() const;
    // The block format of one cell, given a cursor in it.
    virtual QTextBlockFormat cellFormat(const QTextCursor& cellCursor) const;

    const QList<QStringList>& rows() const { return mRows; }
    int rowCount() const { return mRows.size(); }
    int columnCount() const { return mRows.isEmpty() ? 0 : mRows.first().size(); }
    // Empty beyond a row's last cell.
    QString cell(int row, int column) const;
    // The cells' font size in points; 0 (the start) keeps the document's font.
    void setPointSize(qreal points) { mPointSize = points; }
    qreal pointSize() const { return mPointSize; }

private:
    QList<QStringList> mRows;
    qreal mPointSize = 0.0;
};
