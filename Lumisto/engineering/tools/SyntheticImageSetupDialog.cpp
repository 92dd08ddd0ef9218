/*
 * Reads three whole numbers from text fields; the same validator class that guards the typing also
 * turns each text into its number.
 */
#include "tools/SyntheticImageSetupDialog.h"
#include "ui_SyntheticImageSetupDialog.h"

#include "tools/KeptNumberValidator.h"

SyntheticImageSetupDialog::SyntheticImageSetupDialog(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::SyntheticImageSetupDialog>())
{
    ui->setupUi(this);
    // The accessors need no pointer to these validators: they hand the field to the static
    // numberOf.
    for (QLineEdit* field : {ui->widthLineEdit, ui->heightLineEdit, ui->depthLineEdit})
        new KeptNumberValidator(field, KeptNumberValidator::Whole);
}

SyntheticImageSetupDialog::~SyntheticImageSetupDialog() = default;

int SyntheticImageSetupDialog::imageWidth() const
{
    return int(KeptNumberValidator::numberOf(ui->widthLineEdit));
}

int SyntheticImageSetupDialog::imageHeight() const
{
    return int(KeptNumberValidator::numberOf(ui->heightLineEdit));
}

int SyntheticImageSetupDialog::bitDepth() const
{
    return int(KeptNumberValidator::numberOf(ui->depthLineEdit));
}
