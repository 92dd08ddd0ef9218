// A table of numbers made from delimited lines, as the table exports write
// them: cells split at "," outside double quotes, so a quoted "1,5" stays one
// cell. Cells are right aligned.
#pragma once

#include "output/ReportElement_BaseTable.h"

class ReportElement_NumberTable : public ReportElement_BaseTable
{
public:
    // One trailing "," of a line is dropped.
    explicit ReportElement_NumberTable(const QStringList& lines);
    // Rows already split into cells.
    explicit ReportElement_NumberTable(const QList<QStringList>& rows);
    ~ReportElement_NumberTable() override;

    QTextBlockFormat cellFormat(const QTextCursor& cellCursor) const override;

    static QList<QStringList> splitLines(const QStringList& lines);
};
