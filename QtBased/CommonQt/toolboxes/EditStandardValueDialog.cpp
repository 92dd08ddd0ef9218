#include "toolboxes/EditStandardValueDialog.h"

#include "ui_EditStandardValueDialog.h"

#include "widgets/Dialogs.h"
#include "widgets/TypedNumber.h"
#include "widgets/TypedNumberValidator.h"

#include <QLocale>

#include <limits>

namespace {

// Every value OK takes can be typed: from the smallest it accepts to the
// largest a standard keeps, with the digits that tell single-precision values
// apart (a kb ladder's 0.075 has three decimals). Nothing is corrected as
// the field is left: a value below the smallest is refused in words at OK.
constexpr double kSmallestValue = 0.01;
constexpr double kLargestValue = std::numeric_limits<float>::max();
constexpr int kValueDecimals = 10;

QLocale plainLocale()
{
    QLocale plain;
    plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator);
    return plain;
}

// The shortest form of up to 6 significant digits: 250 and 1.5.
QString generalText(double value)
{
    return plainLocale().toString(value, 'g', 6);
}

} // namespace

EditStandardValueDialog::EditStandardValueDialog(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags | Qt::WindowTitleHint | Qt::WindowSystemMenuHint),
      ui(std::make_unique<Ui::EditStandardValueDialog>())
{
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    ui->setupUi(this);
    ui->valueLineEdit->setValidator(
        new TypedNumberValidator(kSmallestValue, kLargestValue, kValueDecimals, ui->valueLineEdit));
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
    // 250 as 250 and 1.5 as 1.5, and every digit the value has (1234.567 is
    // not 1234.57), so OK with the text untouched keeps the value.
    ui->valueLineEdit->setText(shownNumber(mValue, 0, plainLocale()));
    ui->textLineEdit->setText(mDescription);
}

void EditStandardValueDialog::accept()
{
    bool ok = false;
    const double parsed = typedLocaleNumber(ui->valueLineEdit->text(), &ok);
    // Beyond the largest single-precision value there is nothing to keep.
    const bool kept = ok && parsed <= kLargestValue;
    const float value = kept ? static_cast<float>(parsed) : 0.0f;
    // The single-precision value is what the standard keeps, so that is what
    // must reach 0.01.
    if (kept && static_cast<double>(value) >= kSmallestValue) {
        mValue = value;
        mDescription = ui->textLineEdit->text();
        QDialog::accept();
        return;
    }
    Dialogs::warning(this, tr("Error"), tr("Current standard value [%1] is invalid.").arg(generalText(ok ? parsed : 0.0)),
                     QMessageBox::Ok);
}
