/*
 * Shows a standard in a table and builds a new one from the widgets on OK. Until then the table is
 * the working state: Add, Edit and Delete change rows, while mStandard keeps what was loaded. A
 * value cell holds its number under a separate role, which is what editing and saving read back.
 * Changed items cause a new sort, so code that fills rows blocks the table's signals and sorts
 * once at the end. mLoadedName is empty for a new standard and decides on OK whether names are
 * checked for a clash and whether an old file is removed.
 */
#include "toolboxes/EditStandardDialog.h"

#include "toolboxes/StandardSave.h"
#include "ui_EditStandardDialog.h"

#include "document/StandardsManager.h"
#include "results/DataTableItem.h"
#include "settings/DataFolders.h"
#include "system/Exception.h"
#include "toolboxes/EditStandardValueDialog.h"
#include "widgets/ApplicationWindow.h"
#include "widgets/Dialogs.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalBlocker>

#include <exception>

using OstrelNative::Standard;
using OstrelNative::StandardValue;

namespace {

// The value a value cell keeps beside the text it shows.
constexpr int kValueRole = Qt::UserRole;

} // namespace

// The name lists must be filled before updateForm, which reads unit names through fillUnitsCombo.
EditStandardDialog::EditStandardDialog(ApplicationWindow* applicationWindow, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags | Qt::WindowTitleHint | Qt::WindowSystemMenuHint),
      ui(std::make_unique<Ui::EditStandardDialog>()), mApplicationWindow(applicationWindow),
      mStandard(tr("New Standard").toStdWString(), Standard::ProteinStandard, Standard::UnitsKDa)
{
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    ui->setupUi(this);
    // Both lists are indexed by the constants of Standard, so their order must follow those
    // values, with the unknown entry first.
    mUnitNames << tr("Unknown Unit") << tr("Molecular Weight (kDa)") << tr("Base Pairs (bp)")
               << tr("Kilo Base Pairs (kb)") << tr("Mega Base Pairs (Mb)");
    mTypeNames << tr("Unknown Standard Type") << tr("Protein Standard") << tr("Nucleic Acid Standard");
    // No context menu: the buttons beside the table do everything.
    ui->tableWidget->setContextMenuPolicy(Qt::CustomContextMenu);
    setFileNameValidator(ui->nameLineEdit);
    {
        // setupUi has already connected the slots by name, and the first item added becomes
        // current, so without the blocker the units would be filled here too early.
        const QSignalBlocker blocker(ui->typeComboBox);
        ui->typeComboBox->addItem(mTypeNames.at(Standard::ProteinStandard), int(Standard::ProteinStandard));
        ui->typeComboBox->addItem(mTypeNames.at(Standard::NucleicAcidStandard), int(Standard::NucleicAcidStandard));
    }
    updateForm();
}

EditStandardDialog::~EditStandardDialog() = default;

// Shared by the cells and the row height computed in updateForm, so that the two stay in step.
QFont EditStandardDialog::tableFont()
{
    return QFont(QStringLiteral("Arial"), 8);
}

// The loaded name stays fixed while the user types; accept compares the name field with it to
// recognise a rename.
void EditStandardDialog::setStandard(Standard standard)
{
    mStandard = std::move(standard);
    mLoadedName = QString::fromStdWString(mStandard.name());
    updateForm();
}

// ---------------------------------------------------------------- the form

void EditStandardDialog::updateForm()
{
    QTableWidget* table = ui->tableWidget;
    {
        // setItem emits itemChanged, whose slot sorts the table. Sorting halfway through the fill
        // would move rows while the loop still addresses them by index.
        const QSignalBlocker blocker(table);
        ui->nameLineEdit->setText(QString::fromStdWString(mStandard.name()));
        // Clearing the table drops the selection while its signals are blocked, so the selection
        // slot cannot disable these buttons.
        ui->editPushButton->setEnabled(false);
        ui->deletePushButton->setEnabled(false);

        const QFontMetrics metrics(tableFont());
        // A quarter more than the height of the letter's bounding box: 12 pixels give a row of 15.
        table->verticalHeader()->setDefaultSectionSize(int(metrics.boundingRect(QStringLiteral("W")).height() * 1.25));
        // This removes the header labels as well as the cells, so the labels are set again below.
        table->clear();
        const std::vector<StandardValue> values = mStandard.values();
        table->setRowCount(int(values.size()));
        table->setColumnCount(2);
        table->setHorizontalHeaderLabels({tr("Value"), tr("Name")});
        table->horizontalHeader()->setStretchLastSection(true);
        table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        table->setSelectionMode(QAbstractItemView::SingleSelection);
        for (int i = 0; i < int(values.size()); ++i) {
            const StandardValue& v = values[std::size_t(i)];
            table->setItem(i, 0, makeValueItem(v.value));
            table->setItem(i, 1, makeNameItem(QString::fromStdWString(v.label)));
        }

        // The units must be listed before one can be selected. The type is then chosen with
        // signals blocked, because its slot would fill the list a second time. A type or unit that
        // is not on offer gives index -1, hence no selection.
        fillUnitsCombo(mStandard.type);
        {
            const QSignalBlocker typeBlocker(ui->typeComboBox);
            ui->typeComboBox->setCurrentIndex(ui->typeComboBox->findData(int(mStandard.type)));
        }
        ui->unitsComboBox->setCurrentIndex(ui->unitsComboBox->findData(int(mStandard.units)));
    }
    sortTable();
}

// The first unit added becomes current, so switching to nucleic acid selects bp. Any other type
// than the two handled here leaves the list empty.
void EditStandardDialog::fillUnitsCombo(int type)
{
    QComboBox* units = ui->unitsComboBox;
    units->clear();
    if (type == Standard::ProteinStandard) {
        units->addItem(mUnitNames.at(Standard::UnitsKDa), int(Standard::UnitsKDa));
    } else if (type == Standard::NucleicAcidStandard) {
        units->addItem(mUnitNames.at(Standard::UnitsBp), int(Standard::UnitsBp));
        units->addItem(mUnitNames.at(Standard::UnitsKb), int(Standard::UnitsKb));
        units->addItem(mUnitNames.at(Standard::UnitsMb), int(Standard::UnitsMb));
    }
}

// The table takes ownership of the item once it is set. Without the editable flag the value can be
// changed only through the value dialog, which keeps the shown number and the stored one together.
QTableWidgetItem* EditStandardDialog::makeValueItem(float value) const
{
    auto* item = new DataTableItem(2, -1);
    item->setData(Qt::DisplayRole, double(value));
    item->setData(kValueRole, double(value));
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    item->setFont(tableFont());
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

QTableWidgetItem* EditStandardDialog::makeNameItem(const QString& description) const
{
    auto* item = new QTableWidgetItem(description);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    item->setFont(tableFont());
    return item;
}

void EditStandardDialog::appendRow(float value, const QString& description)
{
    QTableWidget* table = ui->tableWidget;
    const int row = table->rowCount();
    table->insertRow(row);
    table->setItem(row, 0, makeValueItem(value));
    table->setItem(row, 1, makeNameItem(description));
}

void EditStandardDialog::sortTable()
{
    // Whole rows move, so a row number taken before this call may name another row afterwards,
    // while item pointers stay valid.
    ui->tableWidget->sortItems(0, Qt::DescendingOrder);
}

// Leaves value untouched when it returns false.
bool EditStandardDialog::rowValue(int row, float& value) const
{
    const QTableWidgetItem* item = ui->tableWidget->item(row, 0);
    if (!item)
        return false;
    value = float(item->data(kValueRole).toDouble());
    return true;
}

QString EditStandardDialog::rowDescription(int row) const
{
    const QTableWidgetItem* item = ui->tableWidget->item(row, 1);
    return item ? item->text() : QString();
}

// ---------------------------------------------------------------- slots

void EditStandardDialog::on_tableWidget_itemChanged(QTableWidgetItem*)
{
    // Sorting moves items without changing their data, so it does not trigger this slot again.
    sortTable();
}

void EditStandardDialog::on_tableWidget_currentItemChanged(QTableWidgetItem*, QTableWidgetItem*)
{
    sortTable();
}

void EditStandardDialog::on_typeComboBox_currentIndexChanged(int index)
{
    fillUnitsCombo(ui->typeComboBox->itemData(index).toInt());
}

void EditStandardDialog::on_tableWidget_itemSelectionChanged()
{
    const bool selected = !ui->tableWidget->selectedItems().isEmpty();
    ui->editPushButton->setEnabled(selected);
    ui->deletePushButton->setEnabled(selected);
}

void EditStandardDialog::on_addPushButton_clicked()
{
    QString description;
    float value = 1.0f;
    if (!EditStandardValueDialog::editValue(description, value, this))
        return;
    {
        // appendRow sets the value before the name. With rows 100 and 50, a new 200 in row 2 would
        // be sorted to row 0 at once, and its name would then land beside 50.
        const QSignalBlocker blocker(ui->tableWidget);
        appendRow(value, description);
    }
    sortTable();
    ui->tableWidget->viewport()->update();
}

void EditStandardDialog::on_editPushButton_clicked()
{
    QTableWidget* table = ui->tableWidget;
    const int row = table->currentRow();
    float value = 0.0f;
    if (row < 0 || !rowValue(row, value))
        return;
    QString description = rowDescription(row);
    if (!EditStandardValueDialog::editValue(description, value, this))
        return;
    // Both cells are taken before either changes: a change re-sorts the
    // table, and the row may then move.
    QTableWidgetItem* valueItem = table->item(row, 0);
    QTableWidgetItem* nameItem = table->item(row, 1);
    if (!nameItem) {
        const QSignalBlocker blocker(table);
        nameItem = makeNameItem(QString());
        table->setItem(row, 1, nameItem);
    }
    // Each of these writes can trigger a sort through itemChanged, which is why they go through
    // the item pointers and not the row number.
    nameItem->setText(description);
    valueItem->setData(kValueRole, double(value));
    valueItem->setData(Qt::DisplayRole, double(value));
    sortTable();
}

void EditStandardDialog::on_deletePushButton_clicked()
{
    const QList<QTableWidgetItem*> selected = ui->tableWidget->selectedItems();
    if (selected.isEmpty())
        return;
    // Single selection keeps the selected cells in one row, so the first one is enough to find it.
    ui->tableWidget->removeRow(selected.first()->row());
}

void EditStandardDialog::keyReleaseEvent(QKeyEvent* event)
{
    // Delete and Backspace remove the selected value, but not while they edit
    // text: typed in the name field (or in a value being edited) they change
    // that text and nothing else.
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) &&
        !qobject_cast<QLineEdit*>(QApplication::focusWidget())) {
        // The slot does nothing when no cell is selected, so no check is needed here.
        on_deletePushButton_clicked();
        return;
    }
    QDialog::keyReleaseEvent(event);
}

void EditStandardDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    QTableWidget* table = ui->tableWidget;
    // What remains for the name column: a table 300 wide with a header of 20, a scroll bar of 16
    // and a value column of 100 leaves 162.
    const int width = table->width() - table->verticalHeader()->width() - table->verticalScrollBar()->width()
                      - table->columnWidth(0) - 2;
    table->setColumnWidth(1, width);
}

// ---------------------------------------------------------------- OK

bool EditStandardDialog::checkName(const QString& name)
{
    // Trimming serves this test only; the name goes on as typed, so blanks at its ends are left to
    // the next check.
    if (name.trimmed().isEmpty()) {
        Dialogs::warning(this, tr("Invalid Standard Name"), tr("Please enter a name for the standard."),
                         QMessageBox::Ok);
        return false;
    }
    // The name becomes the standard's file name; one that came from a file or
    // a document unchecked must still be one.
    if (!isValidFileName(name)) {
        Dialogs::warning(this, tr("Invalid Standard Name"),
                         tr("'%1' cannot be used as a standard name.\nA name may not begin or end with a blank "
                            "nor hold any of \\ / : * ? \" < > |.")
                             .arg(name),
                         QMessageBox::Ok);
        return false;
    }
    return true;
}

// Returning early leaves the dialog open with the user's entries intact; only the last line closes
// it.
void EditStandardDialog::accept()
{
    const QString name = ui->nameLineEdit->text();
    if (!checkName(name))
        return;
    // An unchanged name overwrites its own file without a question. A new standard has no loaded
    // name, so its name is checked here.
    if (name != mLoadedName) {
        if (StandardsManager::standardFileExists(name)
            && Dialogs::question(this, tr("Replace Standard"),
                                 tr("Standard '%1' already exists. Do you want to replace existing standard?")
                                     .arg(name),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton)
                   != QMessageBox::Yes)
            return;
        if (StandardsManager::isBuiltInStandard(name)) {
            Dialogs::warning(this, tr("Invalid Standard Name"), tr("Default standard '%1' already exists").arg(name),
                             QMessageBox::Ok);
            return;
        }
    }

    Standard standard(name.toStdWString(), ui->typeComboBox->currentData().toInt(),
                      ui->unitsComboBox->currentData().toInt());
    QTableWidget* table = ui->tableWidget;
    // Rows without a value cell are skipped, so positions in the list can lag behind row numbers.
    for (int row = 0; row < table->rowCount(); ++row) {
        float value = 0.0f;
        if (rowValue(row, value))
            standard.addValue(StandardValue{rowDescription(row).toStdWString(), value, false});
    }
    const std::vector<StandardValue> values = standard.values();
    if (values.size() < 2) {
        Dialogs::warning(this, tr("Invalid Input"), tr("Please enter at least two standard values."), QMessageBox::Ok);
        return;
    }
    // Comparing neighbours finds duplicates because the values are in order. In 250, 100, 100, 50
    // the match comes at i = 1, and the second 100, at position 2, gets selected.
    for (std::size_t i = 0; i + 1 < values.size(); ++i) {
        if (values[i].value == values[i + 1].value) {
            Dialogs::warning(this, tr("Invalid Value"), tr("Identical standard values found."), QMessageBox::Ok);
            // The rows hold the values in the same order as the list.
            int row = -1;
            // n advances only on rows that hold a value. If row 1 had none, list position 2 would
            // be found in row 3.
            for (int r = 0, n = 0; r < table->rowCount(); ++r) {
                float v = 0.0f;
                if (rowValue(r, v) && n++ == int(i + 1))
                    row = r;
            }
            if (row >= 0)
                table->setCurrentCell(row, 0);
            return;
        }
    }

    // Stands in when there is no window or the window has no manager; it lives to the end of the
    // function, as the removal below uses it too.
    StandardsManager local;
    StandardsManager* manager = mApplicationWindow && mApplicationWindow->standardsManager()
                                    ? mApplicationWindow->standardsManager()
                                    : &local;
    if (!saveStandardOrWarn(this, *manager, standard))
        return;
    // The old file goes only after the new one is saved, so a failed save loses nothing: renaming
    // A to B writes B, then removes A.
    if (!mLoadedName.isEmpty() && name != mLoadedName)
        manager->removeStandardFile(mLoadedName);
    mStandard = standard;
    QDialog::accept();
}
