/*
 * Uses one validator to format the starting quantity, limit typing and read the text back, so the
 * three agree on what a number looks like. Closing with OK goes through accept(), which relies on
 * quantity() giving 0 for unreadable text.
 */
#include "toolboxes/AbsoluteQuantityDialog.h"

#include "ui_AbsoluteQuantityDialog.h"

#include "toolboxes/QuantityValidator.h"
#include "widgets/Dialogs.h"

#include <QLayout>

AbsoluteQuantityDialog::AbsoluteQuantityDialog(double quantity, const QString& units, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint),
      ui(std::make_unique<Ui::AbsoluteQuantityDialog>())
{
    ui->setupUi(this);
    // The dialog follows its layout's size hint and cannot be resized by hand.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    ui->unitsLabel->setText(units);
    mValidator = new QuantityValidator(kBottom, kTop, this);
    ui->quantLineEdit->setValidator(mValidator);
    // A band without a quantity starts with an empty field rather than a zero that OK would
    // refuse.
    if (quantity > 0.0)
        ui->quantLineEdit->setText(mValidator->toText(quantity, 6));
}

AbsoluteQuantityDialog::~AbsoluteQuantityDialog() = default;

QLineEdit* AbsoluteQuantityDialog::quantityEdit() const
{
    return ui->quantLineEdit;
}

QString AbsoluteQuantityDialog::unitsText() const
{
    return ui->unitsLabel->text();
}

double AbsoluteQuantityDialog::quantity() const
{
    double value = 0.0;
    return mValidator->toNumber(ui->quantLineEdit->text(), value) ? value : 0.0;
}

void AbsoluteQuantityDialog::accept()
{
    // Every quantity above 0 is taken as typed or as held, never brought to
    // a bound of the field unseen.
    if (!ui->quantLineEdit->text().isEmpty() && quantity() > 0.0) {
        QDialog::accept();
        return;
    }
    Dialogs::information(this, tr("Invalid Input"), tr("Please enter a valid quantity standard value."),
                         QMessageBox::Ok);
}
