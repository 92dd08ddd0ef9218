/*
 * Adds column widths and left alignment to the base table, whose render() calls both overrides.
 */
#include "output/ReportElement_Table.h"

#include <QTextLength>
#include <QVector>

ReportElement_Table::ReportElement_Table(const QList<QStringList>& rows) : ReportElement_BaseTable(rows) {}

ReportElement_Table::~ReportElement_Table() = default;

QTextTableFormat ReportElement_Table::tableFormat() const
{
    QTextTableFormat format = ReportElement_BaseTable::tableFormat();
    // Two columns share the width 20 to 80; with another number of columns no constraint is set
    // and the layout chooses the widths.
    if (columnCount() == 2) {
        format.setColumnWidthConstraints(QVector<QTextLength>{QTextLength(QTextLength::PercentageLength, 20),
                                                              QTextLength(QTextLength::PercentageLength, 80)});
    }
    return format;
}

QTextBlockFormat ReportElement_Table::cellFormat(const QTextCursor& cellCursor) const
{
    QTextBlockFormat format = ReportElement_BaseTable::cellFormat(cellCursor);
    format.setAlignment(Qt::AlignLeft);
    return format;
}
