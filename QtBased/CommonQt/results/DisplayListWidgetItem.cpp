/*
 * Stores a column's attribute id in the item's data and compares items by that number, so 9 sorts
 * before 10.
 */
#include "results/DisplayListWidgetItem.h"

DisplayListWidgetItem::DisplayListWidgetItem(const QString& text, int id, QListWidget* list)
    : QListWidgetItem(text, list, QListWidgetItem::UserType)
{
    setData(IdRole, id);
}

DisplayListWidgetItem::~DisplayListWidgetItem() = default;

bool DisplayListWidgetItem::operator<(const QListWidgetItem& other) const
{
    return data(IdRole).toInt() < other.data(IdRole).toInt();
}
