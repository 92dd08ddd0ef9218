/*
 * Cuts all lines into rows of cells during construction, so the accessors only look up finished
 * rows. splitLine walks a line once, and the character at the start of each cell decides how it is
 * read: an empty cell, quoted text, a blank to skip or plain text.
 */
#include "output/CSVTokenizer.h"

CSVTokenizer::CSVTokenizer(const QStringList& lines, QChar separator) : mSeparator(separator), mLines(lines)
{
    parse();
}

CSVTokenizer::~CSVTokenizer() = default;

int CSVTokenizer::columnCount() const
{
    return mRows.isEmpty() ? 0 : mRows.first().size();
}

QString CSVTokenizer::cell(int row, int column) const
{
    if (row < 0 || row >= mRows.size())
        return QString();
    const QStringList& cells = mRows.at(row);
    return column >= 0 && column < cells.size() ? cells.at(column) : QString();
}

void CSVTokenizer::parse()
{
    mRows.reserve(mLines.size());
    for (const QString& line : qAsConst(mLines))
        mRows.append(splitLine(line, mSeparator));
}

QStringList CSVTokenizer::splitLine(const QString& line, QChar separator)
{
    QStringList cells;
    const int end = line.size();
    int i = 0;
    while (i < end) {
        const QChar c = line.at(i);
        // Tested before the blanks, since a tab used as separator is also a space and would be
        // skipped. In "a;;b" the first separator is consumed with a, and the second lands here as
        // an empty cell.
        if (c == separator) {
            cells.append(QString());
            ++i;
        } else if (c == QLatin1Char('"')) {
            QString text;
            ++i;
            while (i < end) {
                if (line.at(i) != QLatin1Char('"')) {
                    text.append(line.at(i++));
                } else if (i + 1 < end && line.at(i + 1) == QLatin1Char('"')) {
                    text.append(QLatin1Char('"'));
                    i += 2;
                } else {
                    break;
                }
            }
            cells.append(text);
            // Past the closing quote and the one character after it (normally
            // the separator).
            i += 2;
        } else if (c.isSpace()) {
            ++i;
        } else {
            // Quotes and trailing blanks within an unquoted cell are kept as they are.
            int next = line.indexOf(separator, i);
            if (next < 0)
                next = end;
            cells.append(line.mid(i, next - i));
            i = next + 1;
        }
    }
    return cells;
}
