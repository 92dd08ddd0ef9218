// The report options: which pictures, information blocks and tables the image
// report holds, which lanes get lane tables, which columns the two tables
// show and, from the report preview, the report's title. Opened without a
// document (the report preferences) every option is open to change; with a
// document, options for data the document lacks are disabled.
#pragma once

#include "settings/ReportSettings.h"

#include <QDialog>

#include <memory>

class ProtocolSettings;
class ScanDataItem;

namespace Ui {
class ReportSettingsDialog;
}

class ReportSettingsDlg : public QDialog
{
    Q_OBJECT

public:
    // The protocol (whose report title is edited) and the document may be null.
    ReportSettingsDlg(bool editTitle, ProtocolSettings* protocol, ScanDataItem* document, QWidget* parent = nullptr,
                      Qt::WindowFlags flags = Qt::WindowFlags());
    ~ReportSettingsDlg() override;

public slots:
    // Stores the options (and the title) and closes.
    void accept() override;

private slots:
    void on_gelImageCheckBox_clicked(bool checked);
    void on_analysisTableCheck_clicked(bool checked);
    void on_allLanesRadio_toggled(bool checked);
    void on_rangeLanesRadio_toggled(bool checked);
    void on_rangeLanesEdit_editingFinished();
    void on_volumeTableCheckBox_clicked(bool checked);

private:
    void fillForm();
    void updateOverlayChecks(bool gelImage);
    // The settings as the controls stand.
    ReportSettings formSettings() const;

    bool mEditTitle;
    ProtocolSettings* mProtocol;
    ScanDataItem* mDocument;
    ReportSettings mSettings;
    // What the controls showed when the dialog opened: OK writes only what
    // differs from it.
    ReportSettings mShown;
    std::unique_ptr<Ui::ReportSettingsDialog> mUi;
};
