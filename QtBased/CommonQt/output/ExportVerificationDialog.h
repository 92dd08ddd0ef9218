// The notice before Export for Analysis: what the 16-bit export is for, and
// that documents take Export for Publication. Only OK goes on with the export.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class ExportVerificationDialog;
}

class ExportVerificationDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ExportVerificationDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~ExportVerificationDialog() override;

private slots:
    // The choice is stored at once, so it also holds when the notice is
    // then closed without OK.
    void on_dontShowAgainCheckBox_clicked();

private:
    std::unique_ptr<Ui::ExportVerificationDialog> ui;
};
