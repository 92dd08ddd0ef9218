// Writes a table that a row source produces line by line to one of three
// places: a delimited text file, the clipboard (an HTML table and tab-separated
// text at once) or a new spreadsheet. It knows nothing of lanes or volumes.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class QWidget;

class ExportTable
{
public:
    // Given the delimiter, returns the table's lines, cells separated by the
    // delimiter and values quoted by quoteValue; sets the flag when the first
    // line is a header line. The flag is cleared before every call.
    using RowSource = std::function<QStringList(const QString& delimiter, bool& header)>;

    // The result of exportToExcel when the first line is wider than old
    // spreadsheets accept and the limit was not lifted.
    static constexpr int kColumnLimitExceeded = 256;

    ExportTable();
    virtual ~ExportTable();

    // The delimiter of the user's settings ("<TAB>" stands for a tab). The
    // file is replaced only when the whole table was written; false when it
    // could not be; cause then says why, for the user.
    bool exportToFile(const RowSource& rows, const QString& fileName, QString* cause = nullptr);
    void copyToClipboard(const RowSource& rows);
    // 0 on success, kColumnLimitExceeded when the limit applies and the table
    // is wider, otherwise the spreadsheet writer's error code (its
    // kOpenFailed: the user was told and did not keep the workbook). The name
    // is the one proposed when the workbook has to be saved by hand.
    int exportToExcel(const RowSource& rows, bool ignoreColumnLimit, const QString& name = QString(),
                      QWidget* parent = nullptr);
    // An XHTML document with the table, every cell escaped.
    QString toHtml(const RowSource& rows);

    // A value as one quoted field: doubles in the user's locale with 6
    // decimals, integers as plain digits, texts as they are, embedded quotes
    // doubled. In a spreadsheet, a field whose text reads strictly as a number
    // of the user's notation (as the table shows numbers) becomes a number.
    static QString quoteValue(const QVariant& value);
    // A text as one quoted field, as quoteValue, that stays text in a
    // spreadsheet whatever it holds: titles, names and labels such as "1.000"
    // or "0.005" are no numbers.
    static QString quoteText(const QString& text);
    // The delimiter a stored delimiter setting stands for.
    static QString delimiterFromSetting(const QString& setting);
    // A line as it goes into a file: every cell that a spreadsheet would take
    // for a formula (not a number, and starting with =, +, -, @, tab or
    // carriage return) gets a leading apostrophe inside its quotes.
    static QString guardFormulas(const QString& line, const QString& delimiter);

    static const QString& plainTextFormat();
    static const QString& htmlFormat();
    static const QString& lineEnd();
};
