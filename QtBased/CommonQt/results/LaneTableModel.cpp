/*
 * Turns one lane's bands into table cells, copied in fill() and served from that copy afterwards.
 * A shared setup maps each column to a band attribute and gives its title, decimals and font, so
 * columns are always translated through attributeAt before an attribute is compared. mRows holds
 * the bands alone, while mRowCount may be larger to pad the table with empty rows and is never
 * smaller than the band count. An edited label changes the copy first and is then announced
 * through labelEdited.
 */
#include "results/LaneTableModel.h"

#include "model/Band.h"
#include "model/Lane.h"

#include <QFontMetrics>

#include <algorithm>
#include <numeric>

// Titles are looked up by attribute id, not by column position, so headerTitles follows the order
// of the displayed ids. An id outside the list gives an empty title.
LaneTableSetup::LaneTableSetup(const LaneAndBandManager* manager)
    : attributes(manager, BandAttributes::precisions()),
      displayed(BandAttributes::displayedColumns()),
      precisions(BandAttributes::precisions()),
      font(QStringLiteral("Arial"), 8)
{
    const QStringList titles = attributes.columnTitles();
    for (int id : displayed)
        headerTitles << titles.value(id);
    // Every column is as wide as the longest of all titles needs, whichever
    // columns are shown, so lanes line up when columns are hidden.
    QString longest;
    // Length is counted in characters, and the first of several equally long titles is kept.
    for (const QString& title : titles)
        if (title.size() > longest.size())
            longest = title;
    // Adds a quarter as margin: a title box of 100 by 12 gives columns 125 wide and rows 15 high.
    const QRect box = QFontMetrics(font).boundingRect(longest);
    columnWidth = static_cast<int>(box.width() * 1.25);
    rowHeight = static_cast<int>(box.height() * 1.25);
}

LaneTableModel::LaneTableModel(std::shared_ptr<const LaneTableSetup> setup, QObject* parent)
    : QAbstractTableModel(parent), mSetup(std::move(setup))
{
}

LaneTableModel::~LaneTableModel() = default;

void LaneTableModel::fill(const OstrelNative::Lane& lane, int rowCount, std::shared_ptr<const LaneTableSetup> setup)
{
    // The reset covers the swap of the setup as well, because new columns change columnCount and
    // the meaning of every cell. Without a new setup the current one is kept.
    beginResetModel();
    if (setup)
        mSetup = std::move(setup);
    mRows.clear();
    mRows.reserve(lane.bands().size());
    const int columns = mSetup->displayed.size();
    for (const auto& band : lane.bands()) {
        Row row;
        row.bandId = band->id();
        row.cells.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            const int id = attributeAt(c);
            row.cells.emplace_back(mSetup->attributes.attributeValue(*band, id));
            bool italic = false, bold = false;
            // Italic marks a value outside its range; bold marks a band used as a standard or as
            // the reference. Other attributes stay plain.
            switch (id) {
            case BandAttributes::MolecularWeight:
                italic = band->isOutsideRange();
                bold = band->isStandardBand();
                break;
            case BandAttributes::AbsoluteQuantity:
                italic = band->isQuantityOutsideRange();
                bold = band->isQuantityStandard();
                break;
            case BandAttributes::RelativeQuantity:
                bold = band->isReferenceBand();
                break;
            default:
                break;
            }
            // The flags are 32 bits wide, and shifting by 32 or more is undefined. Columns from
            // index 32 on get no flags, and data() gives them the plain font.
            if (c < 32) {
                row.italic |= italic ? 1u << c : 0u;
                row.bold |= bold ? 1u << c : 0u;
            }
        }
        mRows.push_back(std::move(row));
    }
    // A lane with 5 bands asked to show 3 rows gets 5, so no band is hidden.
    mRowCount = std::max(rowCount, bandCount());
    endResetModel();
}

void LaneTableModel::setRowCount(int rows)
{
    // With this lower limit only empty rows come and go below, so mRows needs no change.
    rows = std::max(rows, bandCount());
    if (rows == mRowCount)
        return;
    if (rows > mRowCount) {
        beginInsertRows(QModelIndex(), mRowCount, rows - 1);
        mRowCount = rows;
        endInsertRows();
    } else {
        // The last row is inclusive: going from 10 rows to 6 removes rows 6 to 9. The count must
        // change between the begin and end calls, as views expect.
        beginRemoveRows(QModelIndex(), rows, mRowCount - 1);
        mRowCount = rows;
        endRemoveRows();
    }
}

int LaneTableModel::bandIdAt(int row) const
{
    return row >= 0 && row < bandCount() ? mRows[static_cast<std::size_t>(row)].bandId : -1;
}

int LaneTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : mRowCount; }

int LaneTableModel::columnCount(const QModelIndex& parent) const
{
    // The table is flat, so a valid parent has no children.
    return parent.isValid() ? 0 : mSetup->displayed.size();
}

QVariant LaneTableModel::data(const QModelIndex& index, int role) const
{
    // Rows past the lane's bands have no cells at all.
    if (!index.isValid() || index.row() >= bandCount() || index.column() >= columnCount())
        return QVariant();
    const Row& row = mRows[static_cast<std::size_t>(index.row())];
    const int column = index.column();
    const int id = attributeAt(column);
    const DataCell& cell = row.cells[static_cast<std::size_t>(column)];
    switch (role) {
    case Qt::DisplayRole:
        return cell.displayText(mSetup->precisions.value(id));
    case Qt::EditRole:
        // The editor of a label starts from the stored value, not from text formatted with
        // decimals.
        return id == BandAttributes::BandLabel ? cell.value() : QVariant(cell.displayText(mSetup->precisions.value(id)));
    case Qt::FontRole: {
        if (column >= 32)
            return mSetup->font;
        QFont font = mSetup->font;
        font.setItalic(row.italic & (1u << column));
        font.setBold(row.bold & (1u << column));
        return font;
    }
    case Qt::ToolTipRole:
        return mSetup->attributes.longTitle(id);
    case Qt::TextAlignmentRole:
        return id == BandAttributes::BandLabel ? int(Qt::AlignLeft | Qt::AlignVCenter)
                                               : int(Qt::AlignRight | Qt::AlignVCenter);
    case ItemIdRole:
        return row.bandId;
    default:
        return QVariant();
    }
}

bool LaneTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Only label cells of real bands can be edited, in agreement with flags().
    if (role != Qt::EditRole || !index.isValid() || index.row() >= bandCount() ||
        attributeAt(index.column()) != BandAttributes::BandLabel)
        return false;
    Row& row = mRows[static_cast<std::size_t>(index.row())];
    DataCell& cell = row.cells[static_cast<std::size_t>(index.column())];
    const QString text = value.toString();
    // Unchanged text emits nothing, so closing an editor without a change does not reach the
    // document.
    if (cell.value().toString() == text)
        return false;
    // The cell shows the typed text at once; the document follows.
    cell.setValue(text);
    emit dataChanged(index, index);
    // Passes the band id, since the row may differ from the band's place in the lane after a sort.
    emit labelEdited(row.bandId, text);
    return true;
}

Qt::ItemFlags LaneTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= bandCount())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (attributeAt(index.column()) == BandAttributes::BandLabel)
        flags |= Qt::ItemIsEditable;
    return flags;
}

QVariant LaneTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Horizontal)
        return mSetup->headerTitles.value(section);
    // Row headers count from 1 and include the empty rows.
    return section + 1;
}

void LaneTableModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= columnCount() || mRows.size() < 2)
        return;
    // Views must be told before any row moves, so that they can save their persistent indexes.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> order_(mRows.size());
    std::iota(order_.begin(), order_.end(), 0);
    const auto c = static_cast<std::size_t>(column);
    // Sorts row numbers first and moves each row once afterwards. Descending order swaps the
    // operands instead of reversing the result, so equal bands keep their order in both
    // directions.
    std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) {
        const DataCell& left = mRows[static_cast<std::size_t>(a)].cells[c];
        const DataCell& right = mRows[static_cast<std::size_t>(b)].cells[c];
        return order == Qt::AscendingOrder ? left.lessThan(right) : right.lessThan(left);
    });
    std::vector<Row> sorted;
    sorted.reserve(mRows.size());
    // The inverse of order_, from old row to new. If order_ is {2, 0, 1}, old row 2 comes first
    // and newRowOf is {1, 2, 0}.
    std::vector<int> newRowOf(mRows.size());
    for (std::size_t i = 0; i < order_.size(); ++i) {
        sorted.push_back(std::move(mRows[static_cast<std::size_t>(order_[i])]));
        newRowOf[static_cast<std::size_t>(order_[i])] = static_cast<int>(i);
    }
    mRows = std::move(sorted);
    // Persistent indexes, such as those behind a selection, are moved along with their bands;
    // those on empty rows keep their row.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    for (const QModelIndex& index : before) {
        const int row = index.row() < bandCount() ? newRowOf[static_cast<std::size_t>(index.row())] : index.row();
        after << this->index(row, index.column());
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
