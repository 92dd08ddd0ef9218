/*
 * Turns the lines of a row source into a text file, an HTML page, clipboard data or a spreadsheet.
 * Each output calls the source with the delimiter it needs: the user's for a file, a tab for plain
 * text, a comma where the lines are taken apart again. The source quotes its cells with quoteValue
 * and quoteText, and the latter's result depends on a static count that exportToExcel raises while
 * the source runs. Lines for a file also pass through guardFormulas.
 */
#include "output/ExportTable.h"

#include "output/CSVTokenizer.h"
#include "output/ExportMimeData.h"
#include "output/SpreadsheetWriter.h"

#include "settings/FKSettings.h"
#include "saving/GuardedSaveFile.h"
#include "widgets/TypedNumber.h"

#include <QApplication>
#include <QClipboard>
#include <QLocale>

namespace {

bool readsAsNumber(const QString& text)
{
    return readTyped(text, TypedOrder::UsersFirst).ok;
}

// While a spreadsheet's lines are made, texts carry a mark that the
// spreadsheet writer takes off; no other output ever sees it.
int& markingTexts()
{
    // A count, not a flag, so that nested markings end with the outermost one. It has no lock, so
    // row sources must not run on several threads at once.
    static int depth = 0;
    return depth;
}

struct TextMarking
{
    TextMarking() { ++markingTexts(); }
    ~TextMarking() { --markingTexts(); }
};

// A leading sign alone does not decide: -A1 counts as a formula, while a cell that reads as a
// number keeps its sign and goes out unchanged.
bool startsFormula(const QString& text)
{
    if (text.isEmpty())
        return false;
    const QChar first = text.at(0);
    const bool risky = first == QLatin1Char('=') || first == QLatin1Char('+') || first == QLatin1Char('-')
                       || first == QLatin1Char('@') || first == QLatin1Char('\t') || first == QLatin1Char('\r');
    return risky && !readsAsNumber(text);
}

QString quoted(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

} // namespace

ExportTable::ExportTable() = default;

ExportTable::~ExportTable() = default;

const QString& ExportTable::plainTextFormat()
{
    static const QString format = QStringLiteral("text/plain");
    return format;
}

const QString& ExportTable::htmlFormat()
{
    static const QString format = QStringLiteral("text/html");
    return format;
}

const QString& ExportTable::lineEnd()
{
    static const QString end = QStringLiteral("\r\n");
    return end;
}

// Anything but the literal <TAB> is taken as it stands, so the delimiter may be empty or longer
// than one character; guardFormulas copes with both.
QString ExportTable::delimiterFromSetting(const QString& setting)
{
    if (setting == QLatin1String("<TAB>"))
        return QStringLiteral("\t");
    return setting;
}

QString ExportTable::guardFormulas(const QString& line, const QString& delimiter)
{
    // The cells as a reader of the file splits them: without a delimiter the
    // whole line is one cell.
    QString out;
    out.reserve(line.size() + 8);
    const int end = line.size();
    int i = 0;
    while (true) {
        if (i < end && line.at(i) == QLatin1Char('"')) {
            // Finds the closing quote while text collects the cell's unescaped content, in which a
            // doubled quote stands for one. The formula test needs this content, not the raw
            // characters.
            int close = i + 1;
            QString text;
            while (close < end) {
                if (line.at(close) != QLatin1Char('"')) {
                    text.append(line.at(close++));
                } else if (close + 1 < end && line.at(close + 1) == QLatin1Char('"')) {
                    text.append(QLatin1Char('"'));
                    close += 2;
                } else {
                    break;
                }
            }
            out.append(QLatin1Char('"'));
            if (startsFormula(text))
                out.append(QLatin1Char('\''));
            // Copies the original characters, still escaped, with the closing quote. For "=A1",5
            // the quote closes at index 4, so four characters from index 1 are copied and the cell
            // becomes "'=A1". The qMin calls keep a cell without a closing quote inside the line.
            out.append(line.midRef(i + 1, qMin(close, end) - i));
            i = qMin(close + 1, end);
            // Whatever stands between the closing quote and the next delimiter
            // stays as it is.
            const int next = delimiter.isEmpty() ? -1 : line.indexOf(delimiter, i);
            const int stop = next < 0 ? end : next;
            out.append(line.midRef(i, stop - i));
            i = stop;
        } else {
            const int next = delimiter.isEmpty() ? -1 : line.indexOf(delimiter, i);
            const int stop = next < 0 ? end : next;
            const QString text = line.mid(i, stop - i);
            // A guarded cell that had no quotes gets them too: =A1 becomes "'=A1".
            out.append(startsFormula(text) ? quoted(QLatin1Char('\'') + text) : text);
            i = stop;
        }
        if (i >= end)
            break;
        // With an empty delimiter this is not reached, because the cell above ran to the line's
        // end; otherwise the loop would not advance.
        out.append(delimiter);
        i += delimiter.size();
        if (i >= end)
            break;
    }
    return out;
}

bool ExportTable::exportToFile(const RowSource& rows, const QString& fileName, QString* cause)
{
    GuardedSaveFile file(fileName);
    const auto failed = [&] {
        if (cause)
            *cause = saveFileFailure(file);
        return false;
    };
    if (!file.open(QIODevice::WriteOnly))
        return failed();
    // The same delimiter goes to the source and to guardFormulas, so that cells are split where
    // they were joined.
    const QString delimiter = delimiterFromSetting(FKSettings().exportDelimiter());
    bool header = false;
    const QStringList lines = rows(delimiter, header);
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += (guardFormulas(line, delimiter) + lineEnd()).toUtf8();
    // The commit runs only after a successful write; if either fails, failed() fills in the cause
    // and returns false.
    return (writeToSaveFile(file, bytes) && commitSaveFile(file)) || failed();
}

QString ExportTable::toHtml(const RowSource& rows)
{
    bool header = false;
    // The comma is fixed, whatever the user's setting, because the tokenizer must split the lines
    // again. Commas inside values survive through their quotes.
    const QStringList lines = rows(QStringLiteral(","), header);
    const CSVTokenizer table(lines, QLatin1Char(','));
    const int columns = table.columnCount();

    QString html;
    html += QStringLiteral("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
                           "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n");
    html += QStringLiteral("<html xmlns=\"http://www.w3.org/1999/xhtml\" >\n");
    html += QStringLiteral("<head>\n");
    html += QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html;charset=utf-8\" />\n");
    html += QStringLiteral("<title></title>\n");
    html += QStringLiteral("</head>\n");
    html += QStringLiteral("<body>\n");
    html += QStringLiteral("<table align=\"center\" border=\"1\">\n");
    for (int r = 0; r < table.rowCount(); ++r) {
        html += QStringLiteral("<tr>\n");
        for (int c = 0; c < columns; ++c) {
            const QString cell = table.cell(r, c).toHtmlEscaped();
            if (r == 0 && header)
                html += QStringLiteral("<th>") + cell + QStringLiteral("</th>\n");
            else
                html += QStringLiteral("<td align=\"right\" valign=\"middle\">") + cell + QStringLiteral("</td>\n");
        }
        html += QStringLiteral("</tr>\n");
    }
    html += QStringLiteral("</table>\n");
    html += QStringLiteral("</body>\n");
    html += QStringLiteral("</html>\n");
    return html;
}

// The source runs twice, with tabs for the text and with commas inside toHtml, so it must give the
// same table each time.
void ExportTable::copyToClipboard(const RowSource& rows)
{
    auto* data = new ExportMimeData;
    bool header = false;
    QByteArray text;
    for (const QString& line : rows(QStringLiteral("\t"), header))
        text += (line + lineEnd()).toUtf8();
    data->setData(plainTextFormat(), text);
    data->setData(htmlFormat(), toHtml(rows).toUtf8());
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    // The clipboard takes ownership of data, so it is not deleted here.
    clipboard->setMimeData(data);
}

int ExportTable::exportToExcel(const RowSource& rows, bool ignoreColumnLimit, const QString& name, QWidget* parent)
{
    bool header = false;
    QStringList lines;
    {
        // The source must run within this block, since quoteText looks at the count when it is
        // called. The destructor ends the marking even if the source throws.
        const TextMarking marking;
        lines = rows(QStringLiteral(","), header);
    }
    // The constant is both the limit and the error code: 256 columns pass, 257 return 256.
    if (!ignoreColumnLimit && CSVTokenizer(lines, QLatin1Char(',')).columnCount() > kColumnLimitExceeded)
        return kColumnLimitExceeded;
    return SpreadsheetWriter().writeRows(lines, name, parent);
}

QString ExportTable::quoteValue(const QVariant& value)
{
    // Compared as int because Float is a QMetaType value without a counterpart in QVariant::Type.
    // In a US English locale 1234.5 becomes "1,234.500000", whose comma needs the quotes.
    const int type = static_cast<int>(value.type());
    if (type == QMetaType::Double || type == QMetaType::Float)
        return quoted(QLocale().toString(value.toDouble(), 'f', 6));
    // Integers come out as plain digits, texts as they are.
    return quoted(value.toString());
}

QString ExportTable::quoteText(const QString& text)
{
    return markingTexts() > 0 ? quoted(SpreadsheetWriter::textMark() + text) : quoted(text);
}
