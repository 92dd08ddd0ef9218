/*
 * Splits custom tags over two sorted lists and lets the user move them across or add new ones.
 * setTags() fills the lists, the buttons and double clicks all end in moveCurrent(), and accept()
 * turns the assigned list back into tags. While the dialog is open the list items themselves are
 * the state, each holding a name as text and an id as user data. Selection is kept in one list at
 * a time, and that decides which move button is enabled.
 */
#include "harness/TagSelectorDialog.h"

#include "harness/NewStringDialog.h"

#include "ui_TagSelectorDialog.h"

#include "widgets/Dialogs.h"

#include <QAction>
#include <QSignalBlocker>

TagSelectorDialog::TagSelectorDialog(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), ui(std::make_unique<Ui::TagSelectorDialog>())
{
    ui->setupUi(this);
}

TagSelectorDialog::~TagSelectorDialog() = default;

// The item belongs to no list yet; the caller must add it to one, which then owns it.
QListWidgetItem* TagSelectorDialog::makeItem(const CustomTag& tag)
{
    auto* item = new QListWidgetItem(tag.name());
    item->setData(Qt::UserRole, tag.id());
    return item;
}

CustomTag TagSelectorDialog::tagFromItem(const QListWidgetItem* item)
{
    return CustomTag(item->data(Qt::UserRole).toInt(), item->text());
}

// Returns items for the tags not yet assigned, matched by name and not by id. Each assigned entry
// is used up by one match: with A, B, B in all tags and one B assigned, the result is A and the
// second B. The caller takes over the items.
QList<QListWidgetItem*> TagSelectorDialog::availableItems(const QList<CustomTag>& allTags,
                                                          const QList<CustomTag>& assignedTags)
{
    QList<CustomTag> assigned = assignedTags;
    QList<QListWidgetItem*> items;
    for (const CustomTag& tag : allTags) {
        bool isAssigned = false;
        for (int i = 0; i < assigned.size(); ++i) {
            if (assigned.at(i).name() == tag.name()) {
                assigned.removeAt(i);
                isAssigned = true;
                break;
            }
        }
        if (!isAssigned)
            items.append(makeItem(tag));
    }
    return items;
}

// Call it once per dialog, because it adds to the lists without clearing them and creates new
// actions each time.
void TagSelectorDialog::setTags(const QList<CustomTag>& allTags, const QList<CustomTag>& assignedTags)
{
    ui->selectedTagsColumnsWidget->setSelectionMode(QAbstractItemView::SingleSelection);
    ui->availableTagsColumnsWidget->setSelectionMode(QAbstractItemView::SingleSelection);

    auto* toAvailable = new QAction(QStringLiteral("->"), this);
    toAvailable->setToolTip(QStringLiteral("Remove selected item"));
    connect(toAvailable, &QAction::triggered, this, &TagSelectorDialog::onMoveOneToAvailable);
    ui->moveToAvailableButton->setDefaultAction(toAvailable);
    auto* toSelected = new QAction(QStringLiteral("<-"), this);
    toSelected->setToolTip(QStringLiteral("Add selected item"));
    connect(toSelected, &QAction::triggered, this, &TagSelectorDialog::onMoveOneToSelected);
    ui->moveToSelectedButton->setDefaultAction(toSelected);

    for (const CustomTag& tag : assignedTags)
        ui->selectedTagsColumnsWidget->addItem(makeItem(tag));
    ui->selectedTagsColumnsWidget->sortItems(Qt::AscendingOrder);
    for (QListWidgetItem* item : availableItems(allTags, assignedTags))
        ui->availableTagsColumnsWidget->addItem(item);
    ui->availableTagsColumnsWidget->sortItems(Qt::AscendingOrder);

    // Selecting a first item runs the selection handlers, which set the move buttons. The
    // available list is preferred; if both lists are empty, nothing is selected.
    if (ui->availableTagsColumnsWidget->count() > 0) {
        ui->availableTagsColumnsWidget->setCurrentRow(0);
        ui->availableTagsColumnsWidget->item(0)->setSelected(true);
    } else if (ui->selectedTagsColumnsWidget->count() > 0) {
        ui->selectedTagsColumnsWidget->setCurrentRow(0);
        ui->selectedTagsColumnsWidget->item(0)->setSelected(true);
    }
}

void TagSelectorDialog::on_availableTagsColumnsWidget_itemSelectionChanged()
{
    if (!ui->availableTagsColumnsWidget->selectedItems().isEmpty()) {
        // Blocked so that clearing the other list does not run its handler, which would switch the
        // buttons the other way in between.
        const QSignalBlocker blocker(ui->selectedTagsColumnsWidget);
        ui->selectedTagsColumnsWidget->clearSelection();
    }
    ui->moveToSelectedButton->setEnabled(true);
    ui->moveToAvailableButton->setEnabled(false);
}

void TagSelectorDialog::on_selectedTagsColumnsWidget_itemSelectionChanged()
{
    if (!ui->selectedTagsColumnsWidget->selectedItems().isEmpty()) {
        const QSignalBlocker blocker(ui->availableTagsColumnsWidget);
        ui->availableTagsColumnsWidget->clearSelection();
    }
    ui->moveToSelectedButton->setEnabled(false);
    ui->moveToAvailableButton->setEnabled(true);
}

void TagSelectorDialog::on_availableTagsColumnsWidget_doubleClicked(const QModelIndex&)
{
    onMoveOneToSelected();
}

void TagSelectorDialog::on_selectedTagsColumnsWidget_doubleClicked(const QModelIndex&)
{
    onMoveOneToAvailable();
}

void TagSelectorDialog::moveCurrent(QListWidget* from, QListWidget* to)
{
    QListWidgetItem* current = from->currentItem();
    if (!current)
        return;
    // takeItem() gives up ownership and addItem() passes it to the other list, so the same item
    // moves with its id intact.
    to->addItem(from->takeItem(from->row(current)));
    to->sortItems(Qt::AscendingOrder);
    // Once the source list is empty, the selection passes to the target list, whose handler then
    // enables the opposite move. Otherwise the item that became current is selected, so repeated
    // clicks empty the list one by one.
    if (from->count() == 0) {
        to->setCurrentRow(0);
        to->item(0)->setSelected(true);
    } else if (QListWidgetItem* next = from->currentItem()) {
        next->setSelected(true);
    }
}

void TagSelectorDialog::onMoveOneToSelected()
{
    moveCurrent(ui->availableTagsColumnsWidget, ui->selectedTagsColumnsWidget);
}

void TagSelectorDialog::onMoveOneToAvailable()
{
    moveCurrent(ui->selectedTagsColumnsWidget, ui->availableTagsColumnsWidget);
}

void TagSelectorDialog::on_addNewTagButton_clicked()
{
    // Names are gathered from both lists, since a tag may be in either one.
    QStringList names;
    for (int i = 0; i < ui->availableTagsColumnsWidget->count(); ++i)
        names << ui->availableTagsColumnsWidget->item(i)->text();
    for (int i = 0; i < ui->selectedTagsColumnsWidget->count(); ++i)
        names << ui->selectedTagsColumnsWidget->item(i)->text();
    NewStringDialog dialog(QStringLiteral("Tag"), names, this);
    if (Dialogs::exec(dialog) != QDialog::Accepted)
        return;
    // The new tag goes straight to the assigned list with id 0. It stays in mNewTags even if it is
    // moved away later or the dialog is cancelled, so callers must check the dialog's result
    // first.
    const CustomTag tag(0, dialog.text());
    mNewTags.append(tag);
    ui->selectedTagsColumnsWidget->addItem(makeItem(tag));
    ui->selectedTagsColumnsWidget->sortItems(Qt::AscendingOrder);
}

void TagSelectorDialog::accept()
{
    // The base call emits accepted() before mSelectedTags is filled, so read selectedTags() after
    // the dialog's exec has returned, not in a slot connected directly to that signal.
    QDialog::accept();
    mSelectedTags.clear();
    for (int i = 0; i < ui->selectedTagsColumnsWidget->count(); ++i)
        mSelectedTags.append(tagFromItem(ui->selectedTagsColumnsWidget->item(i)));
}
