// A table of labels and texts, left aligned; a table of two columns gives the
// first a fifth of the width. Each row is a list of cells taken as they are.
#pragma once

#include "output/ReportElement_BaseTable.h"

class ReportElement_Table : public ReportElement_BaseTable
{
public:
    // At least one row.
    explicit ReportElement_Table(const QList<QStringList>& rows);
    ~ReportElement_Table() override;

    QTextTableFormat tableFormat() const override;
    QTextBlockFormat cellFormat(const QTextCursor& cellCursor) const override;
};
