/*
 * Holds a snapshot of the volumes as rows of cells and serves it to the view in either
 * orientation. A reload replaces titles, cells and font marks together; afterwards the manager is
 * not asked again until the next reload. Storage keeps one Row per volume whichever way the table
 * is turned, and rowOf() translates view indexes into it. Cells, titles and font bits go by
 * displayed position, while precisions and long titles go by attribute id, with mDisplayed leading
 * from one to the other.
 */
#include "results/VolumeTableModel.h"

#include "document/VolumeManager.h"

#include "volumes/Volume.h"

#include <algorithm>
#include <numeric>

VolumeTableModel::VolumeTableModel(QObject* parent) : QAbstractTableModel(parent), mAttributes(nullptr, {}) {}

VolumeTableModel::~VolumeTableModel() = default;

void VolumeTableModel::reload(const VolumeManager& manager, bool rowPerVolume, const QList<int>& displayed,
                              const QList<int>& precisions, const QFont& font)
{
    beginResetModel();
    mRowPerVolume = rowPerVolume;
    mDisplayed = displayed;
    mPrecisions = precisions;
    mFont = font;
    mAttributes = VolumeAttributes(nullptr, precisions);
    // The unit is set before the titles are read, so that whatever it changes in them reaches
    // mTitles.
    mAttributes.setQuantityUnit(&manager);
    const QStringList titles = mAttributes.columnTitles();
    mTitles.clear();
    for (int id : mDisplayed)
        mTitles << titles.value(id);

    // A list of its own, so the sorting below leaves the manager's order alone. Volumes with equal
    // numbers keep that order.
    QList<OstrelNative::Volume> volumes = manager.volumes();
    if (!rowPerVolume)
        std::stable_sort(volumes.begin(), volumes.end(),
                         [](const OstrelNative::Volume& a, const OstrelNative::Volume& b) {
                             return a.number() < b.number();
                         });
    mVolumes.clear();
    mVolumes.reserve(static_cast<std::size_t>(volumes.size()));
    for (const OstrelNative::Volume& volume : volumes) {
        Row row;
        row.volumeId = volume.id();
        row.cells.reserve(static_cast<std::size_t>(mDisplayed.size()));
        for (int d = 0; d < mDisplayed.size(); ++d) {
            const int id = mDisplayed.at(d);
            row.cells.emplace_back(mAttributes.attributeValue(&manager, volume, id));
            bool italic = false, bold = false;
            // An extrapolated quantity is italic and never bold, even for a standard; bold marks
            // the standards that are not extrapolated.
            if (id == VolumeAttributes::AbsoluteQuantity) {
                italic = volume.isExtrapolated();
                bold = !italic && volume.kind() == OstrelNative::Volume::KindStandard;
            } else if (id == VolumeAttributes::RelativeQuantity) {
                bold = volume.isReference();
            }
            // Bit d stands for displayed position d, so position 2 sets the value 4. The marks
            // have 32 bits, and a shift by 32 or more would be undefined; later positions stay
            // unmarked.
            if (d < 32) {
                row.italic |= italic ? 1u << d : 0u;
                row.bold |= bold ? 1u << d : 0u;
            }
        }
        mVolumes.push_back(std::move(row));
    }
    endResetModel();
}

QString VolumeTableModel::longestText(int displayedPosition) const
{
    QString longest;
    for (const Row& row : mVolumes) {
        for (int d = 0; d < mDisplayed.size(); ++d) {
            if (displayedPosition >= 0 && d != displayedPosition)
                continue;
            // Formatted with the same precision as in data(), so the text measured is the text
            // shown.
            const QString text = row.cells[static_cast<std::size_t>(d)].displayText(mPrecisions.value(mDisplayed.at(d)));
            if (text.size() > longest.size())
                longest = text;
        }
    }
    return longest;
}

int VolumeTableModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return mRowPerVolume ? volumeCount() : mDisplayed.size();
}

int VolumeTableModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return mRowPerVolume ? mDisplayed.size() : volumeCount();
}

// Finds the volume and the displayed position behind an index. Turned, row 2 and column 5 mean
// cell 2 of mVolumes[5]. The position is written only on success, and the pointer holds only until
// the next reload or sort.
const VolumeTableModel::Row* VolumeTableModel::rowOf(const QModelIndex& index, int* position) const
{
    if (!index.isValid())
        return nullptr;
    const int volume = mRowPerVolume ? index.row() : index.column();
    const int d = mRowPerVolume ? index.column() : index.row();
    if (volume < 0 || volume >= volumeCount() || d < 0 || d >= mDisplayed.size())
        return nullptr;
    *position = d;
    return &mVolumes[static_cast<std::size_t>(volume)];
}

QVariant VolumeTableModel::data(const QModelIndex& index, int role) const
{
    int d = 0;
    const Row* row = rowOf(index, &d);
    if (!row)
        return QVariant();
    const int id = mDisplayed.at(d);
    const DataCell& cell = row->cells[static_cast<std::size_t>(d)];
    switch (role) {
    case Qt::DisplayRole:
        return cell.displayText(mPrecisions.value(id));
    case Qt::FontRole: {
        // No marks are kept from position 32 on, so the plain font is returned before the shifts.
        if (d >= 32)
            return mFont;
        QFont font = mFont;
        font.setItalic(row->italic & (1u << d));
        font.setBold(row->bold & (1u << d));
        return font;
    }
    case Qt::ToolTipRole:
        return mAttributes.longTitle(id);
    case Qt::TextAlignmentRole:
        return int(Qt::AlignRight | Qt::AlignVCenter);
    case ItemIdRole:
        return row->volumeId;
    default:
        return QVariant();
    }
}

Qt::ItemFlags VolumeTableModel::flags(const QModelIndex& index) const
{
    int d = 0;
    return rowOf(index, &d) ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

QVariant VolumeTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // Titles run along the top with one row per volume and down the side when turned; the other
    // header counts.
    const bool titles = (orientation == Qt::Horizontal) == mRowPerVolume;
    if (titles)
        return mTitles.value(section);
    // Positions, not volume numbers.
    return QStringLiteral("%1").arg(section + 1);
}

void VolumeTableModel::sort(int column, Qt::SortOrder order)
{
    if (!mRowPerVolume || column < 0 || column >= mDisplayed.size() || mVolumes.size() < 2)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> order_(mVolumes.size());
    std::iota(order_.begin(), order_.end(), 0);
    const auto c = static_cast<std::size_t>(column);
    // Sorts indexes, not rows, so the cells stay in place while they are compared. Descending
    // swaps the operands rather than negating the result, which keeps the comparison strict and
    // leaves equal cells in their present order both ways.
    std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) {
        const DataCell& left = mVolumes[static_cast<std::size_t>(a)].cells[c];
        const DataCell& right = mVolumes[static_cast<std::size_t>(b)].cells[c];
        return order == Qt::AscendingOrder ? left.lessThan(right) : right.lessThan(left);
    });
    std::vector<Row> sorted;
    sorted.reserve(mVolumes.size());
    std::vector<int> newRowOf(mVolumes.size());
    for (std::size_t i = 0; i < order_.size(); ++i) {
        sorted.push_back(std::move(mVolumes[static_cast<std::size_t>(order_[i])]));
        // The inverse of order_: values 30, 10, 20 sorted ascending give order_ {1, 2, 0} and
        // newRowOf {2, 0, 1}.
        newRowOf[static_cast<std::size_t>(order_[i])] = static_cast<int>(i);
    }
    mVolumes = std::move(sorted);
    // Persistent indexes, such as those of the selection, still carry the old rows here. Mapping
    // them through newRowOf keeps them on the same volumes; without it they would point at
    // whichever volume moved into their row.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    for (const QModelIndex& index : before)
        after << this->index(newRowOf[static_cast<std::size_t>(index.row())], index.column());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
