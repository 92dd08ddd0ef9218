// The cells of the volume table: one row per volume and one column per
// displayed volume attribute, or turned, one column per volume. The model
// keeps its own copy of the values, taken at each reload.
#pragma once

#include "results/DataCell.h"
#include "results/VolumeAttributes.h"

#include <QAbstractTableModel>
#include <QFont>
#include <QList>

#include <vector>

class VolumeManager;

class VolumeTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // The volume id of a cell.
    static constexpr int ItemIdRole = Qt::UserRole + 1;

    explicit VolumeTableModel(QObject* parent = nullptr);
    ~VolumeTableModel() override;

    // Every cell anew from the manager's volumes (in its order, or by running
    // number when turned).
    void reload(const VolumeManager& manager, bool rowPerVolume, const QList<int>& displayed,
                const QList<int>& precisions, const QFont& font);

    bool rowPerVolume() const { return mRowPerVolume; }
    int volumeCount() const { return static_cast<int>(mVolumes.size()); }
    const QList<int>& displayed() const { return mDisplayed; }
    const VolumeAttributes& attributes() const { return mAttributes; }
    // The longest display text (in characters, the first of equal length),
    // of one displayed position or, with -1, of all cells.
    QString longestText(int displayedPosition = -1) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Rows of volumes; the turned table does not sort.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    struct Row
    {
        int volumeId = -1;
        std::vector<DataCell> cells;
        uint32_t italic = 0;
        uint32_t bold = 0;
    };

    const Row* rowOf(const QModelIndex& index, int* position) const;

    VolumeAttributes mAttributes;
    std::vector<Row> mVolumes;
    QList<int> mDisplayed;
    QList<int> mPrecisions;
    QStringList mTitles;
    QFont mFont;
    bool mRowPerVolume = true;
};
