// The dialog "Signal Accumulation Setup": the first and last exposure times
// and the number of images of a signal accumulation series, drawn as a time
// bar below the fields. Only an accepted OK writes the protocol record.
#pragma once

#include <QDialog>

#include <memory>

class ProtocolSettings;

namespace Ui {
class SamModeSetupDialog;
}

class SamModeSetupDialog : public QDialog
{
    Q_OBJECT

public:
    // The record is not owned; it must outlive the dialog.
    SamModeSetupDialog(ProtocolSettings* settings, QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~SamModeSetupDialog() override;

    // The longest exposure time a field takes, in seconds, for the imager type.
    static int timeLimit(int imagerType);

    Ui::SamModeSetupDialog* form() const { return ui.get(); }

public slots:
    void onOkClicked();
    void onLineEditFinished();

private:
    std::unique_ptr<Ui::SamModeSetupDialog> ui;
    ProtocolSettings* mSettings;
};
