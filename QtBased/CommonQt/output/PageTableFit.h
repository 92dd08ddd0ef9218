// Fits a wide number table to the width of the printed page, so that no
// number is ever split across lines. The table is tried in a scratch document
// laid out exactly as the printed report is (the printer as paint device, its
// page width, the 2 cm margins of a printed text document): first whole at
// the report's font, then one point smaller; when it still does not fit, its
// columns are dealt out over several tables, each repeating the first column
// so every row keeps its key. Headings may wrap between words, never inside
// one.
#pragma once

#include <QFont>
#include <QList>
#include <QStringList>

class QPrinter;

struct PageTableFit
{
    qreal pointSize = 0.0;          // the cells' font size
    QList<QList<int>> columnGroups; // the columns of each table, in order
};

// Without a printer (nothing to measure on) the table stays whole at the font.
PageTableFit fitTableToPage(const QList<QStringList>& rows, const QFont& font, QPrinter* printer);

// The rows cut down to the given columns.
QList<QStringList> tableColumns(const QList<QStringList>& rows, const QList<int>& columns);

// True when the cells of the number table, laid out as printed, break lines
// only between words and the table lies within the page's text width.
bool tableFitsPage(const QList<QStringList>& rows, const QFont& font, qreal pointSize, QPrinter* printer);
