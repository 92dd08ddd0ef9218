// The toolkit's print dialog as the program runs it.
//
// Its "..." button (the file to print into) would open the toolkit's own file
// dialog straight from the toolkit, at the file the dialog shows: made anew,
// that dialog visits the folders the toolkit remembers (its last folder, its
// history, its sidebar) and that file's folder on the window's thread, so a
// share among them that stopped answering would hold the window for as long
// as it hangs. The button opens the program's own save dialog instead,
// through the dialog facade: it starts where that file answers (else in a
// folder that does), with only the remembered places that answer. The
// toolkit asks about a file it replaces when it prints, so that dialog does
// not ask as well (kParentAsksBeforeReplacing).
//
// The dialog also completes a typed path from a file model of the home
// folder; a share mounted there that hangs neither holds the dialog when it
// goes nor hides the other entries (ToolkitFileModels).
#pragma once

#include <QPrintDialog>

class QComboBox;
class QLineEdit;
class QPrinter;
class QWidget;

class ToolkitPrintDialog : public QPrintDialog
{
    Q_OBJECT

public:
    ToolkitPrintDialog(QPrinter* printer, QWidget* parent);
    ~ToolkitPrintDialog() override;

private:
    void chooseFile();

    QLineEdit* mFileName = nullptr;
    QComboBox* mPrinters = nullptr;
};
