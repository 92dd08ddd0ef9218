/*
 * Builds the text lines of a band table, either stacked, with one lane below the other, or side by
 * side, with a block of columns for each lane. setHeaderLists and configure come first; then rows
 * makes a block of lines per lane, merges the blocks, trims line ends and puts the document name
 * on top. The file, spreadsheet and clipboard exports pass rows to ExportTable as a callback that
 * receives the delimiter, while tableRows calls it directly with commas.
 */
#include "output/LaneBandExporter.h"

#include "output/ExportTable.h"

#include "results/BandAttributes.h"

#include "model/Band.h"
#include "model/Lane.h"

#include <algorithm>

LaneBandExporter::LaneBandExporter(const QString& documentName) : mDocumentName(documentName) {}

LaneBandExporter::~LaneBandExporter() = default;

void LaneBandExporter::setHeaderLists(const QStringList& groupHeaders, const QStringList& rowLabels)
{
    mGroupHeaders = groupHeaders;
    mRowLabels = rowLabels;
}

// Without lanes nothing is taken over, so earlier columns, titles and lanes stay in place.
void LaneBandExporter::configure(const QStringList& columnTitles, bool sideBySide,
                                 const std::vector<const OstrelNative::Lane*>& lanes)
{
    if (lanes.empty())
        return;
    mSideBySide = sideBySide;
    mColumns = BandAttributes::displayedColumns();
    // Side by side, the longest lane sets the height of every block: lanes with 3 and 5 bands both
    // get 5 rows. Stacked lanes are not padded, and 0 switches that off.
    mBandRowsPerLane = 0;
    if (sideBySide) {
        for (const OstrelNative::Lane* lane : lanes)
            mBandRowsPerLane = std::max(mBandRowsPerLane, static_cast<int>(lane->bands().size()));
    }
    mLanes = lanes;
    mColumnTitles = columnTitles;
    mTitlesLine = titlesLine(QStringLiteral(","));
}

// Column numbers index the title list. One outside it gives an empty title but still its
// delimiter, so later titles stay above their columns.
QString LaneBandExporter::titlesLine(const QString& delimiter) const
{
    QString line;
    if (mColumnTitles.isEmpty())
        return line;
    for (int column : mColumns)
        line += ExportTable::quoteText(mColumnTitles.value(column)) + delimiter;
    return line;
}

QStringList LaneBandExporter::rows(const QString& delimiter, bool& header)
{
    header = false;
    // configure built this line with commas; it is built again because the delimiter here may be
    // another one.
    mTitlesLine = titlesLine(delimiter);
    if (!mColumnTitles.isEmpty())
        header = true;

    const int n = mColumns.size();
    // The delimiters that follow the document name: with 4 columns, 3 lanes side by side give 12
    // and a stacked table gives 5.
    const int nameDelimiters = mSideBySide ? static_cast<int>(mLanes.size()) * n : n + 1;

    const BandAttributes attributes;
    QList<QStringList> blocks;
    for (std::size_t i = 0; i < mLanes.size(); ++i) {
        const int at = static_cast<int>(i);
        blocks.append(laneRows(attributes, *mLanes[i], mGroupHeaders.value(at), mRowLabels.value(at), delimiter));
    }
    QStringList lines = mergeBlocks(blocks, !mSideBySide, delimiter);

    // Stacked lines lose their final delimiter; side-by-side lines never end
    // with the pattern and keep theirs.
    const QString trim = mSideBySide ? delimiter + QLatin1Char(' ') + delimiter : delimiter;
    if (!trim.isEmpty()) {
        for (QString& line : lines) {
            if (line.endsWith(trim))
                line.chop(trim.size());
        }
    }
    if (!mDocumentName.isEmpty())
        lines.prepend(ExportTable::quoteText(mDocumentName) + delimiter.repeated(nameDelimiters));
    return lines;
}

QStringList LaneBandExporter::tableRows(const QList<int>& columns, bool rawValues)
{
    // The new columns stay in force for later calls, whereas the raw value switch is put back
    // below.
    if (!columns.isEmpty())
        mColumns = columns;
    const bool previous = mRawValues;
    mRawValues = rawValues;
    bool header = false;
    QStringList lines = rows(QStringLiteral(","), header);
    mRawValues = previous;
    return lines;
}

// A group header is followed by as many delimiters as there are columns, the same number as in a
// band row. Blocks joined to its right therefore stay aligned.
QStringList LaneBandExporter::headerLines(const QString& groupHeader, const QString& delimiter) const
{
    QStringList lines;
    if (!groupHeader.isEmpty())
        lines.append(ExportTable::quoteText(groupHeader) + delimiter.repeated(mColumns.size()));
    if (!mTitlesLine.isEmpty())
        lines.append(mTitlesLine);
    return lines;
}

QString LaneBandExporter::cellText(const BandAttributes& attributes, const OstrelNative::Band& band,
                                   int column) const
{
    // A label is text whatever it holds ("1.000", "0.005").
    if (column == BandAttributes::BandLabel)
        return ExportTable::quoteText(attributes.valueText(band, column));
    if (mRawValues)
        return ExportTable::quoteValue(attributes.attributeValue(band, column));
    return ExportTable::quoteValue(attributes.valueText(band, column));
}

QStringList LaneBandExporter::laneRows(const BandAttributes& attributes, const OstrelNative::Lane& lane,
                                       const QString& groupHeader, const QString& rowLabel,
                                       const QString& delimiter) const
{
    const int n = mColumns.size();
    const QString label = rowLabel.isEmpty() ? QString() : ExportTable::quoteText(rowLabel);
    // Rows after the first carry a single space in place of the label, which keeps their values in
    // the same columns. Without a label there is no such cell at all.
    const QString blankLabel = rowLabel.isEmpty() ? QString() : QStringLiteral(" ");

    QStringList lines;
    if (mSideBySide)
        lines = headerLines(groupHeader, delimiter);
    const auto& bands = lane.bands();
    for (std::size_t b = 0; b < bands.size(); ++b) {
        QString line;
        for (int column : mColumns)
            line += cellText(attributes, *bands[b], column) + delimiter;
        const QString& prefix = b == 0 ? label : blankLabel;
        if (!prefix.isEmpty())
            line.prepend(prefix + delimiter);
        lines.append(line);
    }
    // Fills up a shorter lane: with 3 bands of 5, two rows of bare delimiters follow.
    for (int row = static_cast<int>(bands.size()); row < mBandRowsPerLane; ++row)
        lines.append(delimiter.repeated(n));
    // A stacked lane without bands still takes one line, holding its label or nothing.
    if (!mSideBySide && bands.empty())
        lines.append(label.isEmpty() ? QString() : label + delimiter);
    return lines;
}

QStringList LaneBandExporter::mergeBlocks(const QList<QStringList>& blocks, bool stacked,
                                          const QString& delimiter) const
{
    QStringList lines;
    // Stacked lanes share one titles line at the top. Its leading delimiter skips the label
    // column.
    if (stacked && !mTitlesLine.isEmpty())
        lines.append((mRowLabels.isEmpty() ? QString() : delimiter) + mTitlesLine);
    // Side by side, line k of each later block is appended to line k of the first: "1,2," and
    // "3,4," become "1,2,3,4,". The delimiter that ends a row is thus also what separates the
    // blocks.
    for (int i = 0; i < blocks.size(); ++i) {
        const QStringList& block = blocks.at(i);
        if (i == 0 || stacked) {
            lines.append(block);
            continue;
        }
        // Every side-by-side block has the same header lines and band rows.
        for (int k = 0; k < block.size() && k < lines.size(); ++k)
            lines[k] += block.at(k);
    }
    return lines;
}

bool LaneBandExporter::exportToFile(const QString& fileName, QString* cause)
{
    return ExportTable().exportToFile(
        [this](const QString& delimiter, bool& header) { return rows(delimiter, header); }, fileName, cause);
}

// The result code goes back unchanged, so asking the user about too many columns is left to the
// caller.
int LaneBandExporter::exportToExcel(bool ignoreColumnLimit, QWidget* parent)
{
    return ExportTable().exportToExcel(
        [this](const QString& delimiter, bool& header) { return rows(delimiter, header); }, ignoreColumnLimit,
        mDocumentName, parent);
}

void LaneBandExporter::copyToClipboard()
{
    return ExportTable().copyToClipboard(
        [this](const QString& delimiter, bool& header) { return rows(delimiter, header); });
}
