// The "Export for Publication" dialog over a publication exporter: the source
// (entire image or current view), the resolution (300, 600 or a number typed
// in), the size in centimetres (the other side follows the aspect ratio) and
// what that makes in pixels and bytes. Entries the exporter refuses are
// answered in a box and the previous value comes back; "Export..." checks
// the settings, renders and saves, and closes the dialog once a file is
// written.
#pragma once

#include <QDialog>

#include <memory>

class PublicationExporter;
class QLineEdit;

namespace Ui {
class PublicationExportDialog;
}

class PublicationExportDialog : public QDialog
{
    Q_OBJECT

public:
    PublicationExportDialog(PublicationExporter* exporter, QWidget* parent = nullptr,
                            Qt::WindowFlags flags = Qt::WindowFlags());
    ~PublicationExportDialog() override;

    // Refreshes every control from the exporter.
    void updateDisplay();

public slots:
    void on_entireImageViewRadioButton_clicked();
    void on_crntImageViewRadioButton_clicked();
    void on__300DpiRadioButton_clicked();
    void on__600DpiRadioButton_clicked();
    void on_specifyDpiRadioButton_clicked();
    void on_customDpiLineEdit_editingFinished();
    void on_targetWidthLineEdit_editingFinished();
    void on_targetHeightLineEdit_editingFinished();
    void on_exportButton_clicked();
    void on_closeButton_clicked();

    // Esc and the window's close button, like Cancel, leave edits unchecked.
    void reject() override;

private:
    void clearModified();
    void dimensionFinished(QLineEdit* edit, bool width);
    static void refocus(QLineEdit* edit);

    std::unique_ptr<Ui::PublicationExportDialog> mUi;
    PublicationExporter* mExporter;
};
