// The widgets of one tray's row in the default protocol set-up: the tray's
// picture and name, the application of its default protocol, and the buttons
// that create or edit it and that import one from a file.
#pragma once

#include "protocols/Application.h"

#include <QObject>

class PendrelImager;
class QLabel;
class QPushButton;
class QWidget;

class TrayWidgets : public QObject
{
    Q_OBJECT

public:
    TrayWidgets(PendrelApplication::ETrayType trayType, QWidget* parent);

    // Refreshes the row from the imager.
    void update(PendrelImager* imager);

    PendrelApplication::ETrayType trayType;
    QLabel* iconLabel;
    QLabel* nameLabel;
    QLabel* appNameLabel;
    QPushButton* browseButton;
    QPushButton* createEditButton;

signals:
    void onSelectButtonPress(PendrelApplication::ETrayType trayType);
    void onCreateEditButtonPress(PendrelApplication::ETrayType trayType);

public slots:
    void on_selectButton_clicked();
    void on_createEditButton_clicked();
};
