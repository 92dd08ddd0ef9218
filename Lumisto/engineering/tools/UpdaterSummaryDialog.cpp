/*
 * Puts the text it is given into the form's plain-text widget, which is its sole store, so reading
 * returns what that widget holds.
 */
#include "tools/UpdaterSummaryDialog.h"
#include "ui_UpdaterSummaryDialog.h"

UpdaterSummaryDialog::UpdaterSummaryDialog(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::UpdaterSummaryDialog>())
{
    ui->setupUi(this);
}

// Defined here because unique_ptr needs the complete Ui class to delete it.
UpdaterSummaryDialog::~UpdaterSummaryDialog() = default;

void UpdaterSummaryDialog::setText(const QString& text)
{
    ui->plainTextEdit->setPlainText(text);
}

QString UpdaterSummaryDialog::text() const
{
    return ui->plainTextEdit->toPlainText();
}

void UpdaterSummaryDialog::on_closeButton_clicked()
{
    accept();
}
