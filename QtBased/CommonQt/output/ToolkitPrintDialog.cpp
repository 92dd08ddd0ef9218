#include "output/ToolkitPrintDialog.h"

#include "widgets/Dialogs.h"
#include "widgets/ToolkitFileDialog.h"
#include "widgets/ToolkitFileModels.h"

#include <QComboBox>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QToolButton>

namespace {

// How many receivers a signal of an object has; QObject tells it only to its
// own kind, so it is asked through a pointer to its member.
struct Receivers : QToolButton
{
    static int of(const QObject& sender, const char* signal)
    {
        const auto count = &Receivers::receivers;
        return (sender.*count)(signal);
    }
};

// True when a click on the button reaches nothing but what any tool button
// does by itself: no handler of the toolkit's is left to open a dialog too.
bool clickReachesNothing(const QToolButton& button)
{
    if (button.defaultAction() || button.menu())
        return false;
    const QToolButton plain;
    for (const char* signal : {SIGNAL(pressed()), SIGNAL(released()), SIGNAL(clicked()), SIGNAL(clicked(bool)),
                               SIGNAL(toggled(bool)), SIGNAL(triggered(QAction*))}) {
        if (Receivers::of(button, signal) != Receivers::of(plain, signal))
            return false;
    }
    return true;
}

} // namespace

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
        // would open the toolkit's file dialog. The button becomes ours only
        // where nothing else of the toolkit's is left on it: one click opens
        // one dialog (a toolkit wired otherwise keeps its own).
        QObject::disconnect(button, nullptr, printerPart, nullptr);
        if (clickReachesNothing(*button))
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
    // As the toolkit does: a file chosen prints to a file. Its entry is the
    // one the toolkit names so, wherever the printers put it.
    const int toFile = mPrinters->findText(QPrintDialog::tr("Print to File (PDF)"));
    if (toFile >= 0)
        mPrinters->setCurrentIndex(toFile);
}
