// Creates or edits one custom application of the compact tray imager: its
// name, tray and display colour. The caller takes the working application
// over once the dialog is accepted.
#pragma once

#include <QDialog>

#include <memory>

class Application;
class PendrelApplication;

namespace Ui {
class PendrelEditCustomAppsDlg;
}

class PendrelEditCustomAppsDlg : public QDialog
{
    Q_OBJECT

public:
    // With an application the dialog edits a copy of it.
    PendrelEditCustomAppsDlg(int imagerType, QWidget* parent = nullptr, const Application* application = nullptr);
    ~PendrelEditCustomAppsDlg() override;

    // The application as accepted; the caller owns it.
    PendrelApplication* takeApplication();

public slots:
    void accept() override;
    void rejected();

private:
    std::unique_ptr<Ui::PendrelEditCustomAppsDlg> ui;
    const int mImagerType;
    std::unique_ptr<PendrelApplication> mApplication;
    bool mEditing = false;
    QString mFormerName;
};
