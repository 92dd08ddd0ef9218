/*
 * Edits a working copy of the overlay colours one list row at a time and previews it in the open
 * documents. load() fills the copy and a snapshot of it, and save() hands over both so that they
 * can be compared. A colour picked in a box or through a button ends in colorChanged(), while code
 * that only shows a colour goes through selectColor(), which sends no signal.
 */
#include "app/PreferencesDialogColors.h"

#include "settings/Settings.h"
#include "widgets/ApplicationWindow.h"
#include "widgets/ColorComboBox.h"
#include "widgets/Dialogs.h"

#include "ui_PreferencesDialogColors.h"

#include <QSignalBlocker>

PreferencesDialogColors::PreferencesDialogColors(ApplicationWindow* applicationWindow, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::PreferencesDialogColors>()), mApplicationWindow(applicationWindow)
{
    ui->setupUi(this);
    const QSignalBlocker blockList(ui->itemsListWidget);
    for (int row = 0; row < mColors.layerCount(); ++row)
        ui->itemsListWidget->addItem(mColors.layerName(row));
    // setupUi() has connected the slots by name, and a combo box makes its first inserted entry
    // current, which it would report as a change.
    const QSignalBlocker blockDefault(ui->defaultColorComboBox);
    const QSignalBlocker blockSelected(ui->selectedColorComboBox);
    ui->defaultColorComboBox->insertStandardColors();
    ui->selectedColorComboBox->insertStandardColors();
}

PreferencesDialogColors::~PreferencesDialogColors() = default;

void PreferencesDialogColors::load(const Settings& settings)
{
    mColors.load(settings);
    mShown = mColors;
    mPreviewed = false;
    // Setting row 0 when it is already current sends no signal, so the slot is called directly to
    // refresh the boxes.
    if (ui->itemsListWidget->currentRow() == 0)
        on_itemsListWidget_currentRowChanged(0);
    else
        ui->itemsListWidget->setCurrentRow(0);
}

void PreferencesDialogColors::save(Settings& settings) const
{
    mColors.save(settings, &mShown);
}

void PreferencesDialogColors::on_itemsListWidget_currentRowChanged(int row)
{
    if (row < 0)
        return;
    // Showing a row's colours is not a change of them.
    selectColor(ui->defaultColorComboBox, mColors.defaultColor(row));
    const bool hasSelected = mColors.hasSelectedColor(row);
    ui->selectedColorLabel->setEnabled(hasSelected);
    ui->selectedColorComboBox->setEnabled(hasSelected);
    ui->selectedColorButton->setEnabled(hasSelected);
    if (hasSelected)
        selectColor(ui->selectedColorComboBox, mColors.selectedColor(row));
}

void PreferencesDialogColors::selectColor(ColorComboBox* box, const QColor& color)
{
    const QSignalBlocker block(box);
    const int index = box->findColor(color);
    if (index >= 0) {
        box->setCurrentIndex(index);
        return;
    }
    // Only a last entry with this text is replaced. With ten standard colours, the first custom
    // colour gets index 10, and the next one removes that entry and gets index 10 again.
    const QString custom = tr("Custom");
    if (box->count() > 0 && box->itemText(box->count() - 1) == custom)
        box->removeItem(box->count() - 1);
    box->addColor(color, custom);
    box->setCurrentIndex(box->count() - 1);
}

void PreferencesDialogColors::colorChanged(ColorComboBox* box)
{
    const int row = ui->itemsListWidget->currentRow();
    if (row < 0)
        return;
    if (box == ui->defaultColorComboBox)
        mColors.setDefaultColor(row, box->currentColor());
    else
        mColors.setSelectedColor(row, box->currentColor());
    mPreviewed = true;
    if (mApplicationWindow)
        mApplicationWindow->applyColorSettings(mColors);
}

void PreferencesDialogColors::on_defaultColorComboBox_currentIndexChanged(int)
{
    colorChanged(ui->defaultColorComboBox);
}

void PreferencesDialogColors::on_selectedColorComboBox_currentIndexChanged(int)
{
    colorChanged(ui->selectedColorComboBox);
}

void PreferencesDialogColors::chooseCustom(ColorComboBox* box)
{
    const QColor chosen = Dialogs::getColor(box->currentColor(), this);
    if (!chosen.isValid())
        return;
    // One custom colour can replace another at the same index, so the colour is compared too.
    // selectColor() is silent, hence the explicit report.
    const int before = box->currentIndex();
    const QColor previous = box->currentColor();
    selectColor(box, chosen);
    if (box->currentIndex() != before || box->currentColor() != previous)
        colorChanged(box);
}

void PreferencesDialogColors::on_defaultColorButton_clicked()
{
    chooseCustom(ui->defaultColorComboBox);
}

void PreferencesDialogColors::on_selectedColorButton_clicked()
{
    chooseCustom(ui->selectedColorComboBox);
}
