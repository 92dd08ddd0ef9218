/*
 * Lets the user edit a working copy of a table's column decimals, its hidden columns and the
 * export options, and writes the changed ones on OK. The constructor fills the widgets from
 * TableAttributes and TableSettings, then records in mShown what the dialog shows. Decimals reach
 * mPrecisions through the spin box slot, while the other values stay in their widgets until
 * accept() compares them with mShown. setupUi() connects the on_... slots by name, so widget and
 * slot names have to agree, and filling the widgets can already run those slots.
 */
#include "results/DataTableSettingsDialog.h"

#include "results/DisplayNotDisplayWidget.h"
#include "results/TableAttributes.h"
#include "results/TableSettings.h"

#include "settings/FKSettings.h"
#include "settings/SettingsTransaction.h"
#include "widgets/UnsavedSettings.h"
#include "widgets/TypedNumber.h"

#include "ui_DataTableSettingsDialog.h"

#include <QLayout>

#include <numeric>

DataTableSettingsDialog::DataTableSettingsDialog(const LaneAndBandManager* manager, int table, QWidget* parent,
                                                 Qt::WindowFlags flags)
    : QDialog(parent, flags | Qt::WindowTitleHint | Qt::WindowSystemMenuHint),
      ui(std::make_unique<Ui::DataTableSettingsDialog>()),
      mTable(table == VolumeTable ? VolumeTable : LaneAndBandTable),
      mAttributes(std::make_unique<TableAttributes>(mTable, manager))
{
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    ui->setupUi(this);
    setupDialog();
    ui->dndListWidget->setup(mTable, manager, mAttributes->notDisplayedColumns());
    mShown.precisions = mPrecisions;
    // Read back from the list widget and not from the settings, because the widget drops unknown
    // ids and sorts the rest. Stored ids 5, 2 come back as 2, 5; against the stored order they
    // would look like a change on OK.
    mShown.notDisplayed = ui->dndListWidget->notDisplayedIds();
    mShown.showSelected = ui->selectedLaneDefaultCheck->isChecked();
    mShown.laneHeaders = ui->exportLaneHeaderCheck->isChecked();
    mShown.columnHeaders = ui->exportColumnHeaderCheck->isChecked();
    mShown.delimiter = currentDelimiter();
    setWindowIcon(QIcon(QStringLiteral(":/commonQt/DisplayOptions.png")));
    setWindowTitle(mTable == VolumeTable ? tr("Display Data Options - Volume Table")
                                         : tr("Display Data Options - Lane and Band Table"));
}

DataTableSettingsDialog::~DataTableSettingsDialog() = default;

void DataTableSettingsDialog::setupDialog()
{
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    if (mTable == VolumeTable) {
        // The hidden lane header box is still filled below, so it equals its snapshot and OK
        // leaves that option alone.
        ui->topLaneGroupBox->hide();
        ui->exportLaneHeaderCheck->hide();
    }
    mPrecisions = mAttributes->precisions();

    {
        const QSignalBlocker blocker(ui->columnSelectorComboBox);
        ui->columnSelectorComboBox->clear();
        // Only Double columns get an entry, so an entry's index can differ from its column's id;
        // the id travels as item data.
        for (int id = 0; id < mAttributes->columnCount(); ++id)
            if (mAttributes->valueType(id) == QVariant::Double)
                ui->columnSelectorComboBox->addItem(mAttributes->titleWithUnit(id), id);
        // This last entry carries no item data, so currentData() is invalid for it. It is also the
        // current entry when the table has no Double column.
        ui->columnSelectorComboBox->addItem(tr("Set all columns"));
        ui->columnSelectorComboBox->setCurrentIndex(0);
    }
    {
        // Without the blocker the value slot would write the shown number into mPrecisions: a
        // stored 8, limited to 6 by the range, would be lost.
        const QSignalBlocker blocker(ui->precisionSpinBox);
        ui->precisionSpinBox->setRange(0, 6);
        const QVariant id = ui->columnSelectorComboBox->currentData();
        ui->precisionSpinBox->setValue(id.isValid() ? mPrecisions.value(id.toInt()) : 0);
    }
    updateExample();

    ui->selectedLaneDefaultCheck->setChecked(TableSettings::exportShowSelected());
    ui->exportLaneHeaderCheck->setChecked(TableSettings::exportLaneHeaders());
    ui->exportColumnHeaderCheck->setChecked(TableSettings::exportColumnHeaders());
    setDelimiter(TableSettings::exportDelimiter());
    ui->settingsTabWidget->setCurrentIndex(0);
}

bool DataTableSettingsDialog::setAllSelected() const
{
    return ui->columnSelectorComboBox->currentIndex() == ui->columnSelectorComboBox->count() - 1;
}

void DataTableSettingsDialog::updateExample()
{
    const double sample = typedNumber(ui->sampleOriginalEdit->text());
    ui->displaySampleEdit->setText(QStringLiteral("%1").arg(sample, 0, 'f', ui->precisionSpinBox->value()));
}

void DataTableSettingsDialog::on_columnSelectorComboBox_activated(int index)
{
    if (index == ui->columnSelectorComboBox->count() - 1) {
        // The mean counts the columns missing from the selector too and drops the fraction: 0, 2
        // and 3 give 5 / 3 = 1.
        const int sum = std::accumulate(mPrecisions.cbegin(), mPrecisions.cend(), 0);
        // The spin box keeps the mean within its range.
        ui->precisionSpinBox->setValue(mPrecisions.isEmpty() ? 0 : sum / mPrecisions.size());
    } else {
        // The selector already stands on the new column, so the value slot this may trigger writes
        // to that column and not to the previous one.
        ui->precisionSpinBox->setValue(mPrecisions.value(ui->columnSelectorComboBox->itemData(index).toInt()));
    }
    updateExample();
}

void DataTableSettingsDialog::on_precisionSpinBox_valueChanged(int value)
{
    updateExample();
    if (setAllSelected()) {
        for (int& precision : mPrecisions)
            precision = value;
        return;
    }
    const QVariant id = ui->columnSelectorComboBox->currentData();
    if (id.isValid() && id.toInt() >= 0 && id.toInt() < mPrecisions.size())
        mPrecisions[id.toInt()] = value;
}

// Choosing a radio button unchecks the old one first, so two toggled slots run. The new button's
// slot runs last and decides whether the edit is enabled, which is why checked can be ignored.
void DataTableSettingsDialog::on_commaDelimRB_toggled(bool checked)
{
    Q_UNUSED(checked);
    ui->otherDelimiterEdit->setEnabled(false);
}

void DataTableSettingsDialog::on_tabDelimRB_toggled(bool checked)
{
    Q_UNUSED(checked);
    ui->otherDelimiterEdit->setEnabled(false);
}

void DataTableSettingsDialog::on_otherDelimRB_toggled(bool checked)
{
    Q_UNUSED(checked);
    ui->otherDelimiterEdit->setEnabled(true);
}

void DataTableSettingsDialog::setDelimiter(const QString& delimiter)
{
    if (delimiter == QStringLiteral(",")) {
        ui->commaDelimRB->setChecked(true);
    } else if (delimiter == QStringLiteral("<TAB>")) {
        ui->tabDelimRB->setChecked(true);
    } else {
        ui->otherDelimRB->setChecked(true);
        // Needed when the button was already checked: setChecked() then emits no toggled signal to
        // enable the edit.
        ui->otherDelimiterEdit->setEnabled(true);
        ui->otherDelimiterEdit->setText(delimiter);
    }
}

QString DataTableSettingsDialog::currentDelimiter() const
{
    if (ui->commaDelimRB->isChecked())
        return QStringLiteral(",");
    // Tab is kept as this marker text, which setDelimiter() recognises, and not as the tab
    // character.
    if (ui->tabDelimRB->isChecked())
        return QStringLiteral("<TAB>");
    return ui->otherDelimiterEdit->text();
}

void DataTableSettingsDialog::accept()
{
    // The table's columns and the export options are stored together, and
    // what could not be stored is told once. Only what the user changed is
    // written: what he left as shown stays as the file holds it.
    SettingsTransaction command;
    // Compared with the opening state, so decimals changed from 2 to 3 and back to 2 are not
    // written.
    if (mPrecisions != mShown.precisions)
        mAttributes->setPrecisions(mPrecisions);
    const QList<int> notDisplayed = ui->dndListWidget->notDisplayedIds();
    if (notDisplayed != mShown.notDisplayed)
        mAttributes->setNotDisplayedColumns(notDisplayed);
    FKSettings settings;
    if (ui->selectedLaneDefaultCheck->isChecked() != mShown.showSelected)
        settings.setExportShowSelected(ui->selectedLaneDefaultCheck->isChecked());
    if (currentDelimiter() != mShown.delimiter)
        settings.setExportDelimiter(currentDelimiter());
    if (ui->exportColumnHeaderCheck->isChecked() != mShown.columnHeaders)
        settings.setExportColumnHeaders(ui->exportColumnHeaderCheck->isChecked());
    if (ui->exportLaneHeaderCheck->isChecked() != mShown.laneHeaders)
        settings.setExportLaneHeaders(ui->exportLaneHeaderCheck->isChecked());
    commitUserChange(settings, this, tr("The table settings"));
    QDialog::accept();
}
