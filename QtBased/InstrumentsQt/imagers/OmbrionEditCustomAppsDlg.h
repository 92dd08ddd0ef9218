// Creates or edits one custom application of the hood imagers: its name,
// light source, emission filter, image colour and (on the KQT+) binning, from
// what the imager's hardware offers. The caller takes the working
// application over once the dialog is accepted.
#pragma once

#include <QDialog>

#include <memory>

class Application;
class OmbrionApplication;

namespace Ui {
class OmbrionEditCustomAppsDlg;
}

class OmbrionEditCustomAppsDlg : public QDialog
{
    Q_OBJECT

public:
    // With an application the dialog edits a copy of it.
    OmbrionEditCustomAppsDlg(int imagerType, QWidget* parent = nullptr, const Application* application = nullptr);
    ~OmbrionEditCustomAppsDlg() override;

    // The application as accepted; the caller owns it.
    OmbrionApplication* takeApplication();

public slots:
    void accept() override;
    void rejected();

private:
    std::unique_ptr<Ui::OmbrionEditCustomAppsDlg> ui;
    const int mImagerType;
    std::unique_ptr<OmbrionApplication> mApplication;
    bool mEditing = false;
    QString mFormerName;
};
