#include "output/ToolkitPrintDialog.h"

#include "widgets/Dialogs.h"
#include "widgets/ToolkitFileDialog.h"
#include "widgets/ToolkitFileModels.h"

#include <QComboBox>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QToolButton>

ToolkitPrintDialog::ToolkitPrintDialog(QPrinter* printer, QWidget* parent) : QPrintDialog(printer, parent)
{
    // The toolkit's own names for the parts of its dialog that choose a file.
    auto* printerPart = findChild<QWidget*>(QStringLiteral("QPrintWidget"));
    auto* button = findChild<QToolButton*>(QStringLiteral("fileBrowser"));
    mFileName = findChild<QLineEdit*>(QStringLiteral("filename"));
    mPrinters = findChild<QComboBox*>(QStringLiteral("printers"));
    // The toolkit asks about a file it replaces when it prints.
    setProperty(kParentAsksBeforeReplacing, true);
    if (printerPart && button && mFileName && mPrinters) {
        // Its one connection goes to the printer part of the dialog, which
        // would open the toolkit's file dialog.
        QObject::disconnect(button, nullptr, printerPart, nullptr);
        connect(button, &QToolButton::clicked, this, &ToolkitPrintDialog::chooseFile);
    }
    for (QFileSystemModel* model : findChildren<QFileSystemModel*>())
        ToolkitFileModels::watch(model);
}

ToolkitPrintDialog::~ToolkitPrintDialog()
{
    ToolkitFileModels::release(this);
}

void ToolkitPrintDialog::chooseFile()
{
    const QString chosen = Dialogs::getSaveFileName(this, QPrintDialog::tr("Print To File ..."), mFileName->text());
    if (chosen.isEmpty())
        return;
    mFileName->setText(chosen);
    // As the toolkit does: a file chosen prints to a file, the last printer.
    mPrinters->setCurrentIndex(mPrinters->count() - 1);
}
