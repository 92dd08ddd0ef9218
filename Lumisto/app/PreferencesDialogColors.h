// The Colors page of the Preferences: the colour of each analysis overlay and,
// where the overlay has one, of its selected state. Every change shows at once
// in the open documents.
#pragma once

#include "settings/ColorSettings.h"

#include <QWidget>

#include <memory>

class ApplicationWindow;
class ColorComboBox;
class Settings;

namespace Ui {
class PreferencesDialogColors;
}

class PreferencesDialogColors : public QWidget
{
    Q_OBJECT

public:
    PreferencesDialogColors(ApplicationWindow* applicationWindow, QWidget* parent = nullptr);
    ~PreferencesDialogColors() override;

    void load(const Settings& settings);
    // Writes only what the user changed since the page loaded.
    void save(Settings& settings) const;
    const ColorSettings& colorSettings() const { return mColors; }
    // Whether a colour change has been shown in the documents since the page loaded.
    bool hasPreviewed() const { return mPreviewed; }

private slots:
    void on_itemsListWidget_currentRowChanged(int row);
    void on_defaultColorComboBox_currentIndexChanged(int index);
    void on_selectedColorComboBox_currentIndexChanged(int index);
    void on_defaultColorButton_clicked();
    void on_selectedColorButton_clicked();

private:
    // Makes the colour current in the box, adding it as the one "Custom" entry
    // when the box does not hold it. The box's change signal is not sent.
    void selectColor(ColorComboBox* box, const QColor& color);
    void colorChanged(ColorComboBox* box);
    void chooseCustom(ColorComboBox* box);

    std::unique_ptr<Ui::PreferencesDialogColors> ui;
    ApplicationWindow* mApplicationWindow;
    ColorSettings mColors;
    // What the page showed when it loaded: only what differs from it is saved.
    ColorSettings mShown;
    bool mPreviewed = false;
};
