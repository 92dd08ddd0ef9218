// The cells of one lane's table: one row per band in the lane's band order,
// then empty rows up to the row count the page asks for, one column per
// displayed band attribute. The model holds its own copy of the values, so a
// table never reads a frame the document may have replaced.
#pragma once

#include "results/BandAttributes.h"
#include "results/DataCell.h"

#include <QAbstractTableModel>
#include <QFont>
#include <QStringList>

#include <memory>
#include <vector>

class LaneAndBandManager;

namespace OstrelNative {
class Lane;
}

// What every lane table of one rebuild shares: the columns adapted to the
// document, the displayed ids and decimals read once from the settings, the
// cell font and the section sizes that fit the longest of all titles.
struct LaneTableSetup
{
    explicit LaneTableSetup(const LaneAndBandManager* manager);

    BandAttributes attributes;
    QList<int> displayed;
    QList<int> precisions;
    QFont font;
    QStringList headerTitles;
    int columnWidth = 0;
    int rowHeight = 0;
};

class LaneTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // The band id of a cell (-1 on empty rows).
    static constexpr int ItemIdRole = Qt::UserRole + 1;

    explicit LaneTableModel(std::shared_ptr<const LaneTableSetup> setup, QObject* parent = nullptr);
    ~LaneTableModel() override;

    // Replaces every cell with the lane's bands; with a setup, the columns too.
    void fill(const OstrelNative::Lane& lane, int rowCount,
              std::shared_ptr<const LaneTableSetup> setup = nullptr);
    // At least the band count.
    void setRowCount(int rows);
    int bandCount() const { return static_cast<int>(mRows.size()); }
    int bandIdAt(int row) const;
    const LaneTableSetup& setup() const { return *mSetup; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Bands only; the empty rows stay at the end.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

signals:
    // The user typed a new label into a band's label cell.
    void labelEdited(int bandId, const QString& text);

private:
    struct Row
    {
        int bandId = -1;
        std::vector<DataCell> cells;
        uint32_t italic = 0; // one bit per displayed column
        uint32_t bold = 0;
    };

    int attributeAt(int column) const { return mSetup->displayed.at(column); }

    std::shared_ptr<const LaneTableSetup> mSetup;
    std::vector<Row> mRows;
    int mRowCount = 0;
};
