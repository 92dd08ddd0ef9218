/*
 * Puts a caller's message and details into a prepared form, and turns a click on the checkbox into
 * a stored setting.
 */
#include "output/PrinterPaperSizeDialog.h"

#include "settings/FKSettings.h"
#include "settings/ProductName.h"
#include "widgets/UnsavedSettings.h"

#include "ui_PrinterPaperSizeDialog.h"

PrinterPaperSizeDialog::PrinterPaperSizeDialog(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags | Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint)
    , mUi(std::make_unique<Ui::PrinterPaperSizeDialog>())
{
    mUi->setupUi(this);
    // Comes after setupUi, which may give the window a title of its own.
    setWindowTitle(productName());
}

// Defined here because the unique_ptr's deleter needs the complete form class.
PrinterPaperSizeDialog::~PrinterPaperSizeDialog() = default;

void PrinterPaperSizeDialog::setMessage(const QString& text)
{
    mUi->titleLabel->setText(text);
}

void PrinterPaperSizeDialog::setDetails(const QString& text)
{
    mUi->plainTextEdit->setPlainText(text);
}

void PrinterPaperSizeDialog::hideInstructions()
{
    mUi->infoLabel->hide();
}

void PrinterPaperSizeDialog::on_dontShowAgainCheckBox_clicked(bool checked)
{
    FKSettings settings;
    // The box says "don't show" while the setting says "show", so a tick stores false.
    settings.setShowPrinterPaperSizeWarning(!checked);
    commitUserChange(settings, this, tr("This choice"));
}
