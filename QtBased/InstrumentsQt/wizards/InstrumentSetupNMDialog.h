// The Nimbra imager's set-up window: the instrument's identity and the one
// default protocol its Run button starts.
#pragma once

#include <QDialog>

#include <memory>

class NimbraImager;

namespace Ui {
class InstrumentSetupNMDialog;
}

class InstrumentSetupNMDialog : public QDialog
{
    Q_OBJECT

public:
    // Reading the identity may throw the device's exception to the caller.
    InstrumentSetupNMDialog(NimbraImager* imager, QWidget* mainWindow, QWidget* parent);
    ~InstrumentSetupNMDialog() override;

public slots:
    void on_editButton_clicked();

private:
    std::unique_ptr<Ui::InstrumentSetupNMDialog> mUi;
    NimbraImager* mImager;
};
