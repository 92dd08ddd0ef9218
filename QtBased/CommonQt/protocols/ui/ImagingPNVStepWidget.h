// The protocol step "Gel Imaging" of the compact tray imager: the imaging
// application, picked from a menu of the imager's application groups and the
// user's own applications, with the picture and name of the tray it needs;
// gel activation for the one application that activates gels; the exposure
// and the display of the result image. While the protocol window edits a
// tray's default protocol, the menu offers only that tray's applications.
#pragma once

#include "protocols/ui/ProtocolStepWidget.h"

#include <QList>
#include <QStringList>

#include <memory>

class Application;
class DisplayGroupWidget;
class ExposureGroupWidget;
class PendrelSettingsAccessorIF;
class ProtocolWindow;
class QButtonGroup;
class QMenu;

namespace Ui {
class ImagingPNVStepWidget;
}

class ImagingPNVStepWidget : public ProtocolStepWidget
{
    Q_OBJECT

public:
    // The longest manual exposure of the imager, in seconds.
    static constexpr double kLongestExposure = 99.0;

    // The window may be null (a page outside a protocol window).
    ImagingPNVStepWidget(ProtocolWindow* window, ProtocolSettings* settings, int step, QWidget* parent = nullptr,
                         Qt::WindowFlags flags = Qt::WindowFlags());
    ~ImagingPNVStepWidget() override;

    QString stepTitle() const override;
    void refreshFromSettings() override;

    // The tray whose default protocol the page edits; a single application
    // of that tray is chosen at once.
    void setTrayType(int trayType);
    int trayType() const { return mTrayType; }

    // A new menu of the applications offered now, owned by the caller; each
    // entry carries the properties "AppGroup" and "App".
    QMenu* createApplicationMenu();

    Ui::ImagingPNVStepWidget* form() const { return ui.get(); }
    ExposureGroupWidget* exposureGroup() const { return mExposure; }
    DisplayGroupWidget* displayGroup() const { return mDisplay; }

    static void summaryText(const ProtocolSettings& settings, QString& text);

public slots:
    void on_appButton_clicked();
    void appsMenuTriggered();
    void on_noActivationButton_clicked();
    void on_goodActivationButton_clicked();
    void on_bestActivationButton_clicked();

private:
    struct Group
    {
        QString name;
        int index = 0;
        QStringList names;
    };
    PendrelSettingsAccessorIF* accessor() const;
    bool isEditingTrayDefault() const;
    int menuTray() const;
    QList<Group> groupsForTray(int trayType) const;
    // Puts a copy of the application into the record and shows it; the
    // standard follows the application's kind of stain.
    void selectApplication(const Application& application);
    void showApplication(const Application& application);
    void updateActivationGroup();
    void showTrayPicture(int trayType);

    std::unique_ptr<Ui::ImagingPNVStepWidget> ui;
    ProtocolWindow* mWindow = nullptr;
    ExposureGroupWidget* mExposure = nullptr;
    DisplayGroupWidget* mDisplay = nullptr;
    QButtonGroup* mActivationButtons = nullptr;
    int mTrayType = 4;
};
