// Edits the user's properties of one volume on a copy: its kind (unknown,
// standard or background), the known quantity of a standard, a custom label
// and whether it is the reference volume. The caller reads the copy after the
// dialog was accepted; the dialog never touches the document.
#pragma once

#include "volumes/Volume.h"

#include <QDialog>

#include <memory>

class QButtonGroup;
class VolumeManager;

namespace Ui {
class VolumePropertiesDialog;
}

class VolumePropertiesDialog : public QDialog
{
    Q_OBJECT

public:
    VolumePropertiesDialog(VolumeManager* manager, const OstrelNative::Volume* volume, QWidget* parent = nullptr,
                           Qt::WindowFlags flags = Qt::WindowFlags());
    ~VolumePropertiesDialog() override;

    // The edited copy.
    const OstrelNative::Volume& volume() const { return mVolume; }

public slots:
    void accept() override;

private slots:
    void on_unknownButton_clicked();
    void on_standardButton_clicked();
    void on_backgroundButton_clicked();
    void on_quantityLineEdit_editingFinished();
    void on_refCheckBox_clicked(bool checked);

private:
    // Takes a positive quantity; warns and keeps the focus in the field otherwise.
    bool validateQuantity();

    std::unique_ptr<Ui::VolumePropertiesDialog> mUi;
    OstrelNative::Volume mVolume;
};
