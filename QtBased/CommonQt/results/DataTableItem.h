// A numeric cell for item-based tables (the standard editor): it keeps the
// number, writes it with its own decimals in the user's locale and sorts by
// value. Texts and other values behave as in a plain item.
#pragma once

#include "results/DataCell.h"

#include <QTableWidgetItem>

class DataTableItem : public QTableWidgetItem
{
public:
    // Sets the decimals through setData.
    static constexpr int PrecisionRole = 920;

    DataTableItem(int precision, int itemId);
    ~DataTableItem() override;

    QVariant data(int role) const override;
    void setData(int role, const QVariant& value) override;
    bool operator<(const QTableWidgetItem& other) const override;
    QTableWidgetItem* clone() const override;

    int precision() const { return mPrecision; }
    // The band or volume the cell belongs to.
    int itemId() const { return mItemId; }

private:
    int mPrecision = 0;
    double mNumber = 0.0;
    int mNumberType = DataCell::NoNumber;
    int mItemId = -1;
    // Integers are written from the value itself.
    QVariant mInteger;
};
