// One value of an analysis table as the tables show and sort it: numbers keep
// their number and are written with the column's decimals in the user's
// locale; texts ("N/A", labels, kinds) stay as they are.
//
// Sorting puts numbers by value and texts by locale-aware comparison; a text
// among numbers ("N/A" in a molecular-weight column) counts as 0 and follows
// the numbers of equal value. The order is total, so a sort can never be
// handed an inconsistent comparison.
#pragma once

#include <QString>
#include <QVariant>

class DataCell
{
public:
    enum ENumberType { NoNumber = 0, IntegerNumber = QVariant::Int, DoubleNumber = QVariant::Double };

    DataCell() = default;
    explicit DataCell(const QVariant& value) { setValue(value); }

    // Doubles and integers of any width become numbers; anything else is kept as given.
    void setValue(const QVariant& value);
    const QVariant& value() const { return mValue; }
    int numberType() const { return mNumberType; }
    // 0 for a cell that holds no number.
    double number() const { return mNumber; }
    bool isEmpty() const { return !mValue.isValid(); }

    // Doubles with the decimals given, integers without decimals.
    QString displayText(int precision) const;
    bool lessThan(const DataCell& other) const;

private:
    QVariant mValue;
    double mNumber = 0.0;
    int mNumberType = NoNumber;
};
