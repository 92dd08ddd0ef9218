/*
 * Brings a stored setting of any shape to a list, leaving its entries unconverted.
 */
#include "settings/TableColumns.h"

QVariantList toColumnList(const QVariant& value)
{
    if (!value.isValid())
        return QVariantList();
    if (value.canConvert<QVariantList>()) {
        const QVariantList list = value.toList();
        // An empty list of another type falls through to the single-value case.
        if (!list.isEmpty() || value.type() == QVariant::List || value.type() == QVariant::StringList)
            return list;
    }
    const QString single = value.toString();
    return single.isEmpty() ? QVariantList() : QVariantList{value};
}
