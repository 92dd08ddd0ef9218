/*
 * Shows a list of named applications in a dialog and lets the user pick one to edit or delete.
 * refresh() fills the source model from the group that readApplications() returns, one row for
 * each application in group order, and the view shows that model through a proxy. Selections are
 * therefore mapped back to source rows, which serve as indexes into the group. The constructor
 * leaves the list empty, so refresh() has to run before there is anything to select.
 */
#include "imagers/AbstractManageCustomAppsDialog.h"

#include "ui_AbstractManageCustomAppsDialog.h"

#include "protocols/Application.h"
#include "protocols/ApplicationGroup.h"
#include "widgets/Dialogs.h"

#include <QSortFilterProxyModel>
#include <QStandardItemModel>

AbstractManageCustomAppsDialog::AbstractManageCustomAppsDialog(int imagerType, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags | Qt::WindowTitleHint | Qt::WindowSystemMenuHint)
    , ui(new Ui::AbstractManageCustomAppsDialog)
    , mImagerType(imagerType)
    , mModel(new QStandardItemModel(this))
    , mProxy(new QSortFilterProxyModel(this))
{
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // Also connects the on_<object>_<signal> slots by name, so renaming a widget or its slot
    // breaks the connection without a compile error.
    ui->setupUi(this);
    mProxy->setSourceModel(mModel);
    ui->treeView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->treeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui->treeView->setRootIsDecorated(false);
    ui->treeView->setAllColumnsShowFocus(true);
    ui->treeView->setModel(mProxy);
    // Must follow setModel(), which gives the view a new selection model.
    connect(ui->treeView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &AbstractManageCustomAppsDialog::selectionChanged);
}

AbstractManageCustomAppsDialog::~AbstractManageCustomAppsDialog() = default;

// Returns the row in mModel, not the visible row, or -1 without a selection. If the proxy showed
// source row 2 at the top, selecting the top line would give 2.
int AbstractManageCustomAppsDialog::selectedApplicationIndex() const
{
    const QModelIndexList selected = ui->treeView->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return -1;
    return mProxy->mapToSource(selected.first()).row();
}

void AbstractManageCustomAppsDialog::on_newButton_clicked() {}

void AbstractManageCustomAppsDialog::on_editButton_clicked() {}

void AbstractManageCustomAppsDialog::on_deleteButton_clicked()
{
    const int row = selectedApplicationIndex();
    if (row < 0)
        return;
    const QString name = mModel->item(row, 0)->text();
    const QMessageBox::StandardButton answer =
        Dialogs::question(this, tr("Confirm"), tr("Delete selected custom application\n'%1'?").arg(name),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
    if (answer == QMessageBox::Yes) {
        // Later rows move up after a deletion: with row 1 of three gone, the former row 2 becomes
        // row 1. The list is read again so that rows and group indexes agree.
        deleteApplication(row);
        refresh();
    }
    // Reached after a No as well, so the selection goes to the first source row either way; an
    // emptied list is left alone by the range check.
    selectRow(0);
}

void AbstractManageCustomAppsDialog::on_okButton_clicked() { accept(); }

void AbstractManageCustomAppsDialog::on_treeView_doubleClicked(const QModelIndex&)
{
    // A double click beside the rows selects nothing and so edits nothing.
    if (selectedApplicationIndex() >= 0)
        on_editButton_clicked();
}

void AbstractManageCustomAppsDialog::selectionChanged(const QItemSelection&, const QItemSelection&)
{
    updateButtons();
}

void AbstractManageCustomAppsDialog::refresh()
{
    // clear() also drops the columns and header, hence the setup that follows.
    mModel->clear();
    mModel->setColumnCount(1);
    mModel->setHorizontalHeaderLabels({tr("Name")});
    ui->treeView->blockSignals(true);
    mGroup.reset(readApplications());
    // A null group gives an empty list.
    for (int i = 0; mGroup && i < mGroup->count(); ++i) {
        mModel->insertRow(i);
        mModel->setData(mModel->index(i, 0), mGroup->at(i)->name(), Qt::EditRole);
    }
    ui->treeView->blockSignals(false);
    ui->treeView->resizeColumnToContents(0);
    ui->treeView->setFocus();
    // Resetting the model drops the selection without a selectionChanged signal, so the buttons
    // are updated here.
    updateButtons();
}

// Takes a source row, as selectedApplicationIndex() returns it; a row out of range leaves the
// selection unchanged.
void AbstractManageCustomAppsDialog::selectRow(int row)
{
    if (row < 0 || row >= mModel->rowCount())
        return;
    const QModelIndex index = mProxy->mapFromSource(mModel->index(row, 0));
    ui->treeView->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Current | QItemSelectionModel::Rows);
    updateButtons();
}

void AbstractManageCustomAppsDialog::updateButtons()
{
    const bool selected = selectedApplicationIndex() >= 0;
    ui->editButton->setEnabled(selected);
    ui->deleteButton->setEnabled(selected);
}

QString AbstractManageCustomAppsDialog::nameTakenText(const QString& name)
{
    return tr("Unable to rename application '%1'.\n\nThis application name already exists.").arg(name);
}

void AbstractManageCustomAppsDialog::tellNameTaken(const QString& name)
{
    Dialogs::warning(this, tr("Error"), nameTakenText(name), QMessageBox::Ok);
}
