/*
 * Drives the table options dialog through its own widgets and checks what reaches the stored
 * settings. Each test sets up a temporary home, opens a dialog in an inner block, changes widgets,
 * then ends with accept or reject. The results are read back after the block through the settings
 * and the band or volume attributes, so a value must have been stored to be seen. Within a test
 * the stored state carries over from one block to the next, which makes the order of the blocks
 * matter.
 */
#include "results/BandAttributes.h"
#include "results/DataTableSettingsDialog.h"
#include "results/DisplayNotDisplayWidget.h"
#include "results/VolumeAttributes.h"

#include "settings/FKSettings.h"

#include "ui_DataTableSettingsDialog.h"

#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QListWidget>
#include <QVector>

namespace {

QStringList comboTexts(const QComboBox* combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

// Chooses an entry as the user does.
void choose(QComboBox* combo, int index)
{
    // Setting the index from code does not emit activated, which Qt keeps for the user's own
    // choice, so the helper emits it itself.
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

} // namespace

TEST(TableSettings, PrecisionsRoundTripThroughTheSettings)
{
    TemporaryHome home;
    {
        DataTableSettingsDialog dialog(nullptr, DataTableSettingsDialog::LaneAndBandTable);
        Ui::DataTableSettingsDialog* ui = dialog.form();
        EXPECT_EQ(dialog.windowTitle(), "Display Data Options - Lane and Band Table");
        // Only the double columns, then the entry for all.
        EXPECT_EQ(comboTexts(ui->columnSelectorComboBox),
                  QStringList({"Mol. Wt. (KDa)", "Relative Front", "Abs. Quant.", "Rel. Quant.", "Band %", "Lane %",
                               "Set all columns"}));
        EXPECT_EQ(ui->precisionSpinBox->value(), 1);
        ui->precisionSpinBox->setValue(2);
        EXPECT_EQ(ui->displaySampleEdit->text(), "1.23");
        // This also leaves 0 as the working precision of Mol. Wt., the third entry of the mean
        // taken below.
        ui->precisionSpinBox->setValue(0);
        EXPECT_EQ(ui->displaySampleEdit->text(), "1");

        // The mean of the defaults, -1 -1 0 3 -1 1 2 1 1, is 0 after truncation.
        choose(ui->columnSelectorComboBox, 6);
        // The -1 entries of the columns without decimals count too: the sum is 5, and 5 / 9
        // truncates to 0.
        EXPECT_EQ(ui->precisionSpinBox->value(), 0);
        ui->precisionSpinBox->setValue(4);
        // Setting all columns overwrites all nine entries, including the -1 of those the selector
        // does not list.
        EXPECT_EQ(dialog.workingPrecisions(), QVector<int>(9, 4).toList());
        // Nothing is stored before OK.
        EXPECT_EQ(BandAttributes::precisions(), QList<int>({-1, -1, 1, 3, -1, 1, 2, 1, 1}));
        dialog.accept();
    }
    EXPECT_EQ(FKSettings().laneBandTablePrecision(), QVector<int>(9, 4).toList());
    EXPECT_EQ(BandAttributes().precision(BandAttributes::RelativeFront), 4);

    // A cancelled dialog stores nothing.
    {
        DataTableSettingsDialog dialog(nullptr, DataTableSettingsDialog::LaneAndBandTable);
        EXPECT_EQ(dialog.form()->precisionSpinBox->value(), 4);
        dialog.form()->precisionSpinBox->setValue(6);
        dialog.reject();
    }
    EXPECT_EQ(BandAttributes::precisions(), QVector<int>(9, 4).toList());
    // The volume table keeps its own.
    EXPECT_EQ(VolumeAttributes::precisions().at(VolumeAttributes::Area), 1);
}

TEST(TableSettings, ColumnChooserRoundTripsTheHiddenColumns)
{
    TemporaryHome home;
    FKSettings().setVolumeTableColumnsNotDisplayed({8, 2});
    // OK untouched writes nothing: what another program stored meanwhile
    // stays, and the dialog shows the hidden columns it read.
    {
        DataTableSettingsDialog dialog(nullptr, DataTableSettingsDialog::VolumeTable);
        EXPECT_EQ(dialog.form()->dndListWidget->notDisplayedList()->count(), 2);
        // The extra 5 makes this differ from the 8 and 2 the dialog read, so a write of the
        // dialog's own list on OK would show in the bytes.
        const QByteArray other = "[VolumeTable]\nTableColumnsNotDisplayed=8, 2, 5\n";
        TemporaryHome::writeFile(home.userIni(), other);
        TemporaryHome::expireCachedCopy(home.userIni());
        dialog.accept();
        QFile file(home.userIni());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), other);
    }
    // The file now hides 2, 5 and 8; the next dialog must start from two hidden columns again.
    FKSettings().setVolumeTableColumnsNotDisplayed({8, 2});
    {
        DataTableSettingsDialog dialog(nullptr, DataTableSettingsDialog::VolumeTable);
        EXPECT_EQ(dialog.windowTitle(), "Display Data Options - Volume Table");
        // The dialog is never shown, so isVisible would be false for any of its widgets; isHidden
        // tells that this one was hidden on purpose.
        EXPECT_TRUE(dialog.form()->topLaneGroupBox->isHidden());
        DisplayNotDisplayWidget* chooser = dialog.form()->dndListWidget;
        ASSERT_EQ(chooser->notDisplayedList()->count(), 2);
        // Listed by id, whatever order they were stored in.
        EXPECT_EQ(chooser->notDisplayedList()->item(0)->text(), "Type");
        // Fourteen columns, ids 0 to 13, less the two hidden.
        EXPECT_EQ(chooser->displayedList()->count(), 12);
        EXPECT_TRUE(chooser->displayedList()->item(0)->isSelected());

        // Area off, type back on.
        chooser->displayedList()->setCurrentRow(chooser->displayedList()->count() - 1);
        // Area has the highest id, 13, so it is the last displayed row selected above.
        chooser->moveOneToNotDisplayAction()->trigger();
        // Type, id 2, is still the first hidden row after Area has joined 2 and 8.
        chooser->notDisplayedList()->setCurrentRow(0);
        chooser->moveOneToDisplayAction()->trigger();
        dialog.accept();
    }
    // From 2 and 8, Area added 13 and Type took 2 away.
    EXPECT_EQ(VolumeAttributes::notDisplayedColumns(), QList<int>({8, 13}));
    EXPECT_EQ(VolumeAttributes::displayedColumns(), QList<int>({0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12}));

    // Everything hidden: the lane tables show no columns.
    {
        DataTableSettingsDialog dialog(nullptr, DataTableSettingsDialog::LaneAndBandTable);
        dialog.form()->dndListWidget->moveAllToNotDisplayAction()->trigger();
        EXPECT_EQ(dialog.form()->dndListWidget->displayedList()->count(), 0);
        dialog.accept();
    }
    EXPECT_EQ(BandAttributes::notDisplayedColumns(), QList<int>({0, 1, 2, 3, 4, 5, 6, 7, 8}));
    // An empty choice is kept as it is, with no return to a default set of columns.
    EXPECT_TRUE(BandAttributes::displayedColumns().isEmpty());
}

TEST(TableSettings, DelimiterAndExportSwitches)
{
    TemporaryHome home;
    {
        FKSettings settings;
        settings.setExportDelimiter(QStringLiteral(";"));
        settings.setExportShowSelected(false);
    }
    {
        DataTableSettingsDialog dialog(nullptr, DataTableSettingsDialog::LaneAndBandTable);
        Ui::DataTableSettingsDialog* ui = dialog.form();
        EXPECT_TRUE(ui->otherDelimRB->isChecked());
        EXPECT_TRUE(ui->otherDelimiterEdit->isEnabled());
        EXPECT_EQ(ui->otherDelimiterEdit->text(), ";");
        EXPECT_FALSE(ui->selectedLaneDefaultCheck->isChecked());
        ui->tabDelimRB->setChecked(true);
        EXPECT_FALSE(ui->otherDelimiterEdit->isEnabled());
        // The tab is named by this text, not by the tab character itself.
        EXPECT_EQ(dialog.currentDelimiter(), "<TAB>");
        // Another delimiter left empty is stored empty.
        ui->otherDelimRB->setChecked(true);
        ui->otherDelimiterEdit->clear();
        ui->exportColumnHeaderCheck->setChecked(false);
        dialog.accept();
    }
    FKSettings settings;
    EXPECT_EQ(settings.exportDelimiter(), "");
    EXPECT_FALSE(settings.exportColumnHeaders());
    // The dialog read this as false and nothing touched its check box, so OK must carry it through
    // unchanged.
    EXPECT_FALSE(settings.exportShowSelected());
}
