/*
 * Supplies a line edit for in-place editing of table cells and fills and places it. Writing the
 * text back is left to QItemDelegate, which reads the editor's user property.
 */
#include "results/TableEditDelegate.h"

#include <QAbstractItemView>
#include <QLineEdit>

TableEditDelegate::TableEditDelegate(QAbstractItemView* table) : QItemDelegate(table), mTable(table) {}

TableEditDelegate::~TableEditDelegate() = default;

QWidget* TableEditDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const
{
    Q_UNUSED(option);
    if (!index.isValid() || index.flags() == Qt::NoItemFlags)
        return nullptr;
    auto* editor = new QLineEdit(parent);
    // The base class's filter turns Enter, Tab, Escape and loss of focus into committing or
    // closing the editor.
    editor->installEventFilter(const_cast<TableEditDelegate*>(this));
    return editor;
}

void TableEditDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        line->setText(index.data(Qt::DisplayRole).toString());
        line->selectAll();
    }
}

void TableEditDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                             const QModelIndex& index) const
{
    Q_UNUSED(index);
    // Only the bottom edge moves: a cell 20 high gets an editor 30 high with the same top.
    editor->setGeometry(option.rect.adjusted(0, 0, 0, 10));
}
