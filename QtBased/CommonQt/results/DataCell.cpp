/*
 * Sorts a value into number or text when it is set, and display and comparison then rely on that
 * choice. The original value is kept beside its double form.
 */
#include "results/DataCell.h"

#include "results/AttributeColumn.h"

#include <QLocale>

void DataCell::setValue(const QVariant& value)
{
    mValue = value;
    // Cleared first, so a text set after a number leaves no old number behind.
    mNumber = 0.0;
    mNumberType = NoNumber;
    switch (static_cast<int>(value.type())) {
    case QMetaType::Double:
    case QMetaType::Float:
        mNumberType = DoubleNumber;
        mNumber = value.toDouble();
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        mNumberType = IntegerNumber;
        // This double serves comparison only. Above 2^53 it can round, as 9007199254740993 becomes
        // 9007199254740992, which is why displayText goes back to mValue.
        mNumber = value.toDouble();
        break;
    default:
        break;
    }
}

QString DataCell::displayText(int precision) const
{
    switch (mNumberType) {
    case DoubleNumber:
        return formatAttributeNumber(mNumber, precision);
    case IntegerNumber:
        // Written from the integer itself: 64-bit volumes have more digits than a double keeps.
        if (mValue.type() == QVariant::ULongLong)
            return QLocale().toString(mValue.toULongLong());
        return formatAttributeInteger(mValue.toLongLong());
    default:
        return mValue.toString();
    }
}

// Ascending order is for example -1, 0, "N/A", 5: the text counts as 0 and comes after a real 0.
bool DataCell::lessThan(const DataCell& other) const
{
    const bool number = mNumberType != NoNumber;
    const bool otherNumber = other.mNumberType != NoNumber;
    if (number && otherNumber)
        return mNumber < other.mNumber;
    if (number != otherNumber) {
        // A text among numbers counts as 0, after the numbers that equal it.
        const double left = number ? mNumber : 0.0;
        const double right = otherNumber ? other.mNumber : 0.0;
        if (left != right)
            return left < right;
        return number;
    }
    return QString::localeAwareCompare(mValue.toString(), other.mValue.toString()) < 0;
}
