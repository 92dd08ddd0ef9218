// The custom applications of the hood imagers, listed for New, Edit and Delete.
#pragma once

#include "imagers/AbstractManageCustomAppsDialog.h"

class TolvarImager;

class OmbrionManageCustomAppsDlg : public AbstractManageCustomAppsDialog
{
    Q_OBJECT

public:
    OmbrionManageCustomAppsDlg(int imagerType, QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

public slots:
    void on_newButton_clicked() override;
    void on_editButton_clicked() override;

protected:
    bool deleteApplication(int index) override;
    ApplicationGroup* readApplications() const override;

private:
    TolvarImager* imager() const;
};
