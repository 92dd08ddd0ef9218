// Sends a table to the user's spreadsheet program: the lines are written as a
// new workbook in a private temporary folder and the desktop opens it. A cell
// becomes a number only where its text is exactly a number as the table shows
// it in the user's notation (read strictly: group separators only where the
// notation puts them, so "0.005" on a German desktop is no number); every
// other cell, and every cell marked as text, is written as text, unchanged.
// When the desktop does not take the workbook (no program for it, no opener,
// an opener that fails, even after the call returned), the user is offered to
// save it (the temporary folder goes when the program ends) and told where it
// went, so the table never disappears without a word.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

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
    // 0 when the workbook was written and handed to the desktop (or its
    // opener still runs) or saved where the user chose, else the code of what failed (the writer
    // library's error codes, or the two above). kOpenFailed means the user
    // has been told and chose not to keep the workbook. The name (the
    // document's) is the one proposed for a saved workbook.
    int writeRows(const QStringList& lines, const QString& name = QString(), QWidget* parent = nullptr);

    // Takes away the workbook folders that earlier runs of this user left in
    // the temporary folder when they were killed: those no live process holds.
    static void removeLeftoverFolders();

    // Writes the workbook only, to the given path; 0 or an error code.
    static int writeWorkbook(const QStringList& lines, const QString& path);

    // Begins a cell that stays text, whatever it holds; taken off when the
    // cell is written. A noncharacter, which no text from outside holds.
    static QChar textMark() { return QChar(0xFDD0); }

private:
    // Why the desktop did not show the workbook: it had no program for it,
    // or the program it started ended later without showing it.
    enum class NotShown { NoProgram, ProgramEnded };

    // The desktop could not open the workbook at path: the save offer. True
    // when it was saved.
    static bool offerToSave(const QString& path, const QString& name, QWidget* parent, NotShown why);
};

// A spreadsheet export can always be made: the workbook is written here.
bool spreadsheetExportAvailable();
// The format generation the workbooks are written in: above 11, so tables up
// to kMaxColumns wide go out whole.
int excelVersion();
