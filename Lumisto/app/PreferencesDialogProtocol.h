// The Protocol page of the Preferences: how the image files that protocol runs
// produce are named, with an example of the name the current choice gives.
#pragma once

#include "settings/ProtocolPrefSettings.h"

#include <QWidget>

#include <memory>

class ApplicationWindow;
class QCheckBox;
class Settings;

namespace Ui {
class PreferencesDialogProtocol;
}

class PreferencesDialogProtocol : public QWidget
{
    Q_OBJECT

public:
    PreferencesDialogProtocol(ApplicationWindow* applicationWindow, QWidget* parent = nullptr);
    ~PreferencesDialogProtocol() override;

    void load(const Settings& settings);
    // Writes only what the user changed since the page loaded.
    void save(Settings& settings) const;
    const ProtocolPrefSettings& preferences() const { return mPreferences; }

private slots:
    void on_prefixCheckBox_clicked();
    void on_prefixLineEdit_textChanged();
    void on_prefixLineEdit_editingFinished();
    void on_userNameCheckBox_clicked();
    void on_dateCheckBox_clicked();
    void on_timeCheckBox_clicked();

private:
    // Keeps at least one part of the name checked and takes the flag from the box.
    void takePart(QCheckBox* box, bool& flag);
    void updateExample();

    std::unique_ptr<Ui::PreferencesDialogProtocol> ui;
    ApplicationWindow* mApplicationWindow;
    ProtocolPrefSettings mPreferences;
    // What the page showed when it loaded: only what differs from it is saved.
    ProtocolPrefSettings mShown;
};
