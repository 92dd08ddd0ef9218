/*
 * Shows the notice and, at each click on its check box, stores the opposite of the box as the
 * setting.
 */
#include "output/ExportVerificationDialog.h"

#include "settings/FKSettings.h"
#include "widgets/UnsavedSettings.h"

#include "ui_ExportVerificationDialog.h"

ExportVerificationDialog::ExportVerificationDialog(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags | Qt::WindowTitleHint | Qt::WindowSystemMenuHint),
      ui(std::make_unique<Ui::ExportVerificationDialog>())
{
    // This also connects the check box to its slot by name, so the two names must change together.
    ui->setupUi(this);
}

ExportVerificationDialog::~ExportVerificationDialog() = default;

void ExportVerificationDialog::on_dontShowAgainCheckBox_clicked()
{
    FKSettings settings;
    settings.setShowExportAnalysisWarning(!ui->dontShowAgainCheckBox->isChecked());
    commitUserChange(settings, this, tr("This choice"));
}
