// Lets the user choose the default imager type: the one the status bar
// shows and that protocols, instrument set-up and help follow. One radio
// button per supported imager type, in ascending type order.
#pragma once

#include "protocols/ImagerManagerIF.h"

#include <QDialog>
#include <QMap>

#include <memory>

class QButtonGroup;
class QRadioButton;

namespace Ui {
class DefaultImagerDialog;
}

class DefaultImagerDialog : public QDialog
{
    Q_OBJECT

public:
    // The menu form hides the introduction (an imager may well be connected).
    DefaultImagerDialog(bool menuForm, ImagerManagerIF::EImagerType defaultType, QWidget* parent = nullptr,
                        Qt::WindowFlags flags = Qt::WindowFlags());
    ~DefaultImagerDialog() override;

    // The type of the first checked button in ascending type order; 0 when none is.
    int selectedImagerType() const;
    QRadioButton* button(int type) const { return mButtons.value(type); }

private slots:
    void on_okButton_clicked(bool checked);

private:
    std::unique_ptr<Ui::DefaultImagerDialog> ui;
    QMap<int, QRadioButton*> mButtons;
    QButtonGroup* mGroup = nullptr;
};
