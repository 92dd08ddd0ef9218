#include "toolboxes/EditStandardValueDialog.h"

#include "ui_EditStandardValueDialog.h"

#include "protocols/DoubleValidator.h"
#include "widgets/Dialogs.h"
#include "widgets/TypedNumber.h"

#include <QLocale>

namespace {

// The shortest form of up to 6 significant digits: 250 and 1.5.
QString generalText(double value)
{
    QLocale plain;
    plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator);
    return plain.toString(value, 'g', 6);
}

} // namespace

EditStandardValueDialog::EditStandardValueDialog(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags | Qt::WindowTitleHint | Qt::WindowSystemMenuHint),
      ui(std::make_unique<Ui::EditStandardValueDialog>())
{
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    ui->setupUi(this);
    ui->valueLineEdit->setValidator(new DoubleValidator(1.0, 1000000.0, 2, ui->valueLineEdit));
}

EditStandardValueDialog::~EditStandardValueDialog() = default;

bool EditStandardValueDialog::editValue(QString& description, float& value, QWidget* parent)
{
    EditStandardValueDialog dialog(parent);
    dialog.setDescription(description);
    dialog.setValue(value);
    dialog.updateFields();
    if (Dialogs::exec(dialog) != QDialog::Accepted)
        return false;
    description = dialog.description();
    value = dialog.value();
    return true;
}

void EditStandardValueDialog::updateFields()
{
    ui->valueLineEdit->setText(generalText(mValue));
    ui->textLineEdit->setText(mDescription);
}

void EditStandardValueDialog::accept()
{
    bool ok = false;
    const double parsed = typedLocaleNumber(ui->valueLineEdit->text(), &ok);
    const float value = static_cast<float>(parsed);
    // The single-precision value is what the standard keeps, so that is what
    // must reach 0.01.
    if (ok && static_cast<double>(value) >= 0.01) {
        mValue = value;
        mDescription = ui->textLineEdit->text();
        QDialog::accept();
        return;
    }
    Dialogs::warning(this, tr("Error"), tr("Current standard value [%1] is invalid.").arg(generalText(value)),
                     QMessageBox::Ok);
}
