// Sends a table to the user's spreadsheet program: the lines are written as a
// new workbook in a private temporary folder and the desktop opens it. Cells
// that read as numbers in the user's locale become numbers, others texts.
#pragma once

#include <QString>
#include <QStringList>

class SpreadsheetWriter
{
public:
    // The desktop had no program to open the written workbook.
    static constexpr int kOpenFailed = -1;
    // A table with more rows or columns than a workbook sheet holds.
    static constexpr int kTableTooLarge = -2;
    // The widest and longest sheet of the workbooks written here.
    static constexpr int kMaxColumns = 16384;
    static constexpr int kMaxRows = 1048576;

    // The lines hold cells separated by "," as the table exports write them.
    // 0 when the workbook was written and handed to the desktop, else the
    // code of what failed (the writer library's error codes, or the two above).
    int writeRows(const QStringList& lines);

    // Writes the workbook only, to the given path; 0 or an error code.
    static int writeWorkbook(const QStringList& lines, const QString& path);
};

// A spreadsheet export can always be made: the workbook is written here.
bool spreadsheetExportAvailable();
// The format generation the workbooks are written in: above 11, so tables up
// to kMaxColumns wide go out whole.
int excelVersion();
