/*
 * Splits a table's columns over two lists, displayed and not displayed, and moves them between the
 * two by buttons or double clicks. setup() makes the items and setItems() fills the lists; from
 * then on the lists themselves hold the state, and notDisplayedIds() reads the result back from
 * them. A move takes an item out of one list, adds it to the other and sorts there by id. The
 * selection slots clear the opposite list's selection and set the four actions to match.
 */
#include "results/DisplayNotDisplayWidget.h"

#include "results/DisplayListWidgetItem.h"

#include "ui_DisplayNotDisplayWidget.h"

#include <QAction>

DisplayNotDisplayWidget::DisplayNotDisplayWidget(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), ui(std::make_unique<Ui::DisplayNotDisplayWidget>())
{
    ui->setupUi(this);
}

DisplayNotDisplayWidget::~DisplayNotDisplayWidget() = default;

QListWidget* DisplayNotDisplayWidget::displayedList() const { return ui->displayedColumnsWidget; }
QListWidget* DisplayNotDisplayWidget::notDisplayedList() const { return ui->notDisplayedColumnsWidget; }

void DisplayNotDisplayWidget::setup(int table, const LaneAndBandManager* manager, const QList<int>& hiddenIds)
{
    mAttributes = std::make_unique<TableAttributes>(table, manager);
    QList<QListWidgetItem*> displayed, notDisplayed;
    // Ids outside the table's range are skipped: 12 in a table of 10 columns gives no item. The
    // items have no list yet; adding them in setItems() hands over ownership.
    for (int id : hiddenIds)
        if (id >= 0 && id < mAttributes->columnCount())
            notDisplayed << new DisplayListWidgetItem(mAttributes->titleWithUnit(id), id);
    for (int id = 0; id < mAttributes->columnCount(); ++id)
        if (!hiddenIds.contains(id))
            displayed << new DisplayListWidgetItem(mAttributes->titleWithUnit(id), id);
    setItems(displayed, notDisplayed);
}

void DisplayNotDisplayWidget::setItems(const QList<QListWidgetItem*>& displayed,
                                       const QList<QListWidgetItem*>& notDisplayed)
{
    ui->displayedColumnsWidget->setSelectionMode(QAbstractItemView::SingleSelection);
    ui->notDisplayedColumnsWidget->setSelectionMode(QAbstractItemView::SingleSelection);

    // The button's text, tool tip and enabled state are copied first, because setDefaultAction()
    // makes the button take them from the action.
    auto makeAction = [this](QToolButton* button, void (DisplayNotDisplayWidget::*slot)()) {
        auto* action = new QAction(button->text(), this);
        action->setToolTip(button->toolTip());
        action->setEnabled(button->isEnabled());
        button->setDefaultAction(action);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    // Made on the first call alone, so a repeated setup() does not connect the slots twice. They
    // have to exist before the lists are filled, as the selection slots return while mToDisplay is
    // null.
    if (!mToDisplay) {
        mToDisplay = makeAction(ui->moveToDisplayButton, &DisplayNotDisplayWidget::onMoveOneToDisplay);
        mToNotDisplay = makeAction(ui->moveToNDisplayButton, &DisplayNotDisplayWidget::onMoveOneToNotDisplay);
        mAllToDisplay = makeAction(ui->moveAllToDisplayButton, &DisplayNotDisplayWidget::onMoveAllToDisplay);
        mAllToNotDisplay =
            makeAction(ui->moveAllToNDisplayButton, &DisplayNotDisplayWidget::onMoveAllToNotDisplay);
    }

    // clear() deletes the items of an earlier setup().
    ui->notDisplayedColumnsWidget->clear();
    ui->displayedColumnsWidget->clear();
    for (QListWidgetItem* item : notDisplayed)
        ui->notDisplayedColumnsWidget->addItem(item);
    for (QListWidgetItem* item : displayed)
        ui->displayedColumnsWidget->addItem(item);
    ui->notDisplayedColumnsWidget->sortItems();
    ui->displayedColumnsWidget->sortItems();

    // Prefers the displayed list, then the other; with no columns at all nothing is selected. The
    // selection made here triggers the slot that sets the actions' first state.
    QListWidget* first = ui->displayedColumnsWidget->count() > 0 ? ui->displayedColumnsWidget
                         : ui->notDisplayedColumnsWidget->count() > 0 ? ui->notDisplayedColumnsWidget
                                                                       : nullptr;
    if (first) {
        first->setCurrentRow(0);
        first->item(0)->setSelected(true);
    }
}

// The moves here keep the lists sorted, so the ids come out ascending and two results can be
// compared directly: hiding 5 and then 3 gives 3, 5.
QList<int> DisplayNotDisplayWidget::notDisplayedIds() const
{
    QList<int> ids;
    for (int row = 0; row < ui->notDisplayedColumnsWidget->count(); ++row)
        ids << ui->notDisplayedColumnsWidget->item(row)->data(DisplayListWidgetItem::IdRole).toInt();
    return ids;
}

void DisplayNotDisplayWidget::moveCurrent(QListWidget* from, QListWidget* to)
{
    const int row = from->currentRow();
    if (row < 0)
        return;
    // takeItem() gives up ownership and addItem() passes it to the other list, so the item is
    // moved and not copied.
    to->addItem(from->takeItem(row));
    to->sortItems();
}

void DisplayNotDisplayWidget::moveAll(QListWidget* from, QListWidget* to)
{
    // Row 0 is taken repeatedly because the rows below move up.
    while (from->count() > 0)
        to->addItem(from->takeItem(0));
    to->sortItems();
    if (to->count() > 0)
        to->setCurrentRow(0);
}

void DisplayNotDisplayWidget::onMoveOneToDisplay()
{
    moveCurrent(ui->notDisplayedColumnsWidget, ui->displayedColumnsWidget);
}

void DisplayNotDisplayWidget::onMoveOneToNotDisplay()
{
    moveCurrent(ui->displayedColumnsWidget, ui->notDisplayedColumnsWidget);
}

void DisplayNotDisplayWidget::onMoveAllToDisplay()
{
    moveAll(ui->notDisplayedColumnsWidget, ui->displayedColumnsWidget);
}

void DisplayNotDisplayWidget::onMoveAllToNotDisplay()
{
    moveAll(ui->displayedColumnsWidget, ui->notDisplayedColumnsWidget);
}

// The double-clicked row is already current, so moving the current item moves the clicked one.
void DisplayNotDisplayWidget::on_displayedColumnsWidget_doubleClicked(const QModelIndex& index)
{
    Q_UNUSED(index);
    onMoveOneToNotDisplay();
}

void DisplayNotDisplayWidget::on_notDisplayedColumnsWidget_doubleClicked(const QModelIndex& index)
{
    Q_UNUSED(index);
    onMoveOneToDisplay();
}

void DisplayNotDisplayWidget::on_displayedColumnsWidget_itemSelectionChanged()
{
    if (!mToDisplay)
        return;
    if (!ui->displayedColumnsWidget->selectedItems().isEmpty()) {
        {
            // Otherwise clearing the other list would run its selection slot, which sets the
            // actions for the opposite direction.
            const QSignalBlocker blocker(ui->notDisplayedColumnsWidget);
            ui->notDisplayedColumnsWidget->clearSelection();
        }
        mToNotDisplay->setEnabled(true);
        mToDisplay->setEnabled(false);
        mAllToDisplay->setEnabled(ui->notDisplayedColumnsWidget->count() > 0);
        mAllToNotDisplay->setEnabled(true);
    } else {
        mToNotDisplay->setEnabled(true);
        mToDisplay->setEnabled(false);
        mAllToDisplay->setEnabled(true);
        mAllToNotDisplay->setEnabled(false);
    }
}

void DisplayNotDisplayWidget::on_notDisplayedColumnsWidget_itemSelectionChanged()
{
    if (!mToDisplay)
        return;
    mToNotDisplay->setEnabled(false);
    mToDisplay->setEnabled(true);
    mAllToDisplay->setEnabled(true);
    mAllToNotDisplay->setEnabled(false);
    if (!ui->notDisplayedColumnsWidget->selectedItems().isEmpty()) {
        {
            const QSignalBlocker blocker(ui->displayedColumnsWidget);
            ui->displayedColumnsWidget->clearSelection();
        }
        // Moving the displayed columns away needs at least one of them.
        if (ui->displayedColumnsWidget->count() > 0)
            mAllToNotDisplay->setEnabled(true);
    }
}
