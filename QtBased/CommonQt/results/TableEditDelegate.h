// The editor of a band label in a lane table: a line edit over the cell,
// slightly taller than the row, with the old label selected.
#pragma once

#include <QItemDelegate>

class QAbstractItemView;

class TableEditDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    explicit TableEditDelegate(QAbstractItemView* table);
    ~TableEditDelegate() override;

    // No editor for a cell that holds nothing (the empty rows of a short lane).
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

private:
    QAbstractItemView* mTable;
};
