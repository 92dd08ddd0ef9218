#include "tools/SyntheticImageSetupDialog.h"
#include "ui_SyntheticImageSetupDialog.h"

SyntheticImageSetupDialog::SyntheticImageSetupDialog(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::SyntheticImageSetupDialog>())
{
    ui->setupUi(this);
}

SyntheticImageSetupDialog::~SyntheticImageSetupDialog() = default;

int SyntheticImageSetupDialog::imageWidth() const
{
    return ui->widthLineEdit->text().toInt(nullptr, 10);
}

int SyntheticImageSetupDialog::imageHeight() const
{
    return ui->heightLineEdit->text().toInt(nullptr, 10);
}

int SyntheticImageSetupDialog::bitDepth() const
{
    return ui->depthLineEdit->text().toInt(nullptr, 10);
}
