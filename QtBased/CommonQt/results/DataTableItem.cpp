/*
 * A table item that keeps its number unrounded and formats it only when the table asks for the
 * text. setData splits numbers from texts by way of DataCell, data writes the number with the
 * current precision, and sorting compares the kept numbers.
 */
#include "results/DataTableItem.h"

#include "results/AttributeColumn.h"

#include <QLocale>

namespace {
// Where the base item keeps the number, so that a change is announced.
constexpr int kNumberRole = Qt::UserRole + 921;
}

DataTableItem::DataTableItem(int precision, int itemId)
    : QTableWidgetItem(QTableWidgetItem::UserType), mPrecision(precision), mItemId(itemId)
{
}

DataTableItem::~DataTableItem() = default;

QTableWidgetItem* DataTableItem::clone() const { return new DataTableItem(*this); }

void DataTableItem::setData(int role, const QVariant& value)
{
    // Only the decimals change; the number stays whole, so a higher precision brings digits back.
    if (role == PrecisionRole) {
        mPrecision = value.toInt();
        // Stored in the base item too, which tells the table to redraw the cell.
        QTableWidgetItem::setData(PrecisionRole, mPrecision);
        return;
    }
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        const DataCell cell(value);
        if (cell.numberType() != DataCell::NoNumber) {
            mNumber = cell.number();
            mNumberType = cell.numberType();
            // Integers are kept in their own type, since a double would lose digits of large
            // volumes.
            mInteger = cell.numberType() == DataCell::IntegerNumber ? value : QVariant();
            QTableWidgetItem::setData(kNumberRole, value);
            return;
        }
        // A text replaces a number shown before.
        mNumberType = DataCell::NoNumber;
        mNumber = 0.0;
        mInteger = QVariant();
    }
    QTableWidgetItem::setData(role, value);
}

QVariant DataTableItem::data(int role) const
{
    if (role == PrecisionRole)
        return mPrecision;
    // Editors get the formatted text as well, because both roles are answered alike.
    if ((role == Qt::DisplayRole || role == Qt::EditRole) && mNumberType != DataCell::NoNumber)
        return DataCell(mNumberType == DataCell::DoubleNumber ? QVariant(mNumber) : mInteger).displayText(mPrecision);
    return QTableWidgetItem::data(role);
}

bool DataTableItem::operator<(const QTableWidgetItem& other) const
{
    // Compares the kept numbers and not the shown text, by which "10" would come before "9".
    auto cellOf = [](const QTableWidgetItem& item) {
        if (const auto* data = dynamic_cast<const DataTableItem*>(&item)) {
            if (data->mNumberType == DataCell::DoubleNumber)
                return DataCell(data->mNumber);
            if (data->mNumberType == DataCell::IntegerNumber)
                return DataCell(data->mInteger);
        }
        // The qualified call bypasses the override and reads the stored text directly.
        return DataCell(item.QTableWidgetItem::data(Qt::DisplayRole));
    };
    return cellOf(*this).lessThan(cellOf(other));
}
