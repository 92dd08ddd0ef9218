#include "items/VolumePropertiesDialog.h"

#include "document/VolumeManager.h"
#include "widgets/Dialogs.h"
#include "widgets/TypedNumber.h"
#include "widgets/TypedNumberValidator.h"

#include "curves/QuantityStandardRegression.h"

#include "ui_VolumePropertiesDialog.h"

#include <QButtonGroup>
#include <QLayout>
#include <QLocale>

using OstrelNative::Volume;

namespace {
constexpr double kSmallestQuantity = 1e-10;
constexpr double kLargestQuantity = 999999999.0;
} // namespace

VolumePropertiesDialog::VolumePropertiesDialog(VolumeManager* manager, const Volume* volume, QWidget* parent,
                                               Qt::WindowFlags flags)
    : QDialog(parent, flags | Qt::Tool)
    , mUi(std::make_unique<Ui::VolumePropertiesDialog>())
    , mVolume(volume ? *volume : Volume(-1, Volume::ShapeRectangle, Volume::KindUnknown))
{
    mUi->setupUi(this);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    auto* kinds = new QButtonGroup(this);
    kinds->setExclusive(true);
    kinds->addButton(mUi->unknownButton);
    kinds->addButton(mUi->standardButton);
    kinds->addButton(mUi->backgroundButton);

    setWindowTitle(tr("Volume: %1").arg(QString::fromStdWString(mVolume.displayLabel())));

    switch (mVolume.kind()) {
    case Volume::KindBackground:
        mUi->backgroundButton->setChecked(true);
        break;
    case Volume::KindStandard:
        mUi->standardButton->setChecked(true);
        mUi->quantityLineEdit->setEnabled(true);
        break;
    default:
        mUi->unknownButton->setChecked(true);
        break;
    }

    // A volume without a known quantity shows an empty field. Six decimals at
    // least, and every one the quantity has, so OK keeps it as it was.
    if (mVolume.quantity() >= 0.0)
        mUi->quantityLineEdit->setText(shownNumber(mVolume.quantity(), 6, QLocale()));

    // Reads as validateQuantity reads. A number past either end of the range
    // is held as unfinished, left as it is, and taken by OK when above 0.
    mUi->quantityLineEdit->setValidator(new TypedNumberValidator(kSmallestQuantity, kLargestQuantity, 1000, this));

    const int units = manager ? manager->quantitySettings().units : 0;
    mUi->unitsLabel->setText(QString::fromStdWString(OstrelNative::quantityUnitAbbreviation(units)));
    mUi->refCheckBox->setChecked(mVolume.isReference());
    mUi->labelLineEdit->setText(QString::fromStdWString(mVolume.label()));
}

VolumePropertiesDialog::~VolumePropertiesDialog() = default;

void VolumePropertiesDialog::on_unknownButton_clicked()
{
    mVolume.setKind(Volume::KindUnknown);
    mUi->quantityLineEdit->setEnabled(false);
}

void VolumePropertiesDialog::on_backgroundButton_clicked()
{
    mVolume.setKind(Volume::KindBackground);
    mUi->quantityLineEdit->setEnabled(false);
}

void VolumePropertiesDialog::on_standardButton_clicked()
{
    mVolume.setKind(Volume::KindStandard);
    mUi->quantityLineEdit->setEnabled(true);
    mUi->quantityLineEdit->setFocus();
}

void VolumePropertiesDialog::on_quantityLineEdit_editingFinished()
{
    validateQuantity();
}

void VolumePropertiesDialog::on_refCheckBox_clicked(bool checked)
{
    mVolume.setReference(checked);
}

bool VolumePropertiesDialog::validateQuantity()
{
    bool ok = false;
    const double x = typedLocaleNumber(mUi->quantityLineEdit->text(), &ok);
    // Every positive quantity is taken: one past either end of the field's
    // range, typed or held by the volume, is kept as it is.
    if (ok && x > 0.0) {
        mVolume.setQuantity(x);
        return true;
    }
    Dialogs::warning(this, tr("Error"), tr("Invalid quantity.\nPlease enter a positive value."), QMessageBox::Ok);
    mUi->quantityLineEdit->setFocus();
    return false;
}

void VolumePropertiesDialog::accept()
{
    mVolume.setLabel(mUi->labelLineEdit->text().toStdWString());
    if (mUi->standardButton->isChecked() && !validateQuantity())
        return;
    QDialog::accept();
}
