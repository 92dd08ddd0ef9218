// The warning before printing on a printer whose default paper is a narrow
// strip. Ticking "Don't show this dialog again" takes effect at once, even
// when the user then answers No.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class PrinterPaperSizeDialog;
}

class PrinterPaperSizeDialog : public QDialog
{
    Q_OBJECT

public:
    explicit PrinterPaperSizeDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~PrinterPaperSizeDialog() override;

    void setMessage(const QString& text);
    void setDetails(const QString& text);
    void hideInstructions();

private slots:
    void on_dontShowAgainCheckBox_clicked(bool checked);

private:
    std::unique_ptr<Ui::PrinterPaperSizeDialog> mUi;
};
