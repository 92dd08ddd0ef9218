// Where the user gives each tray of the compact tray imager its default
// protocol, the one the instrument's Run button starts for the tray inside:
// one row per tray, with buttons to create or edit it and to import one from a
// protocol file. While it waits for the user it looks for a newly inserted
// tray once a second and initialises it at once.
#pragma once

#include "protocols/Application.h"

#include <QDialog>
#include <QMap>

#include <memory>

class PendrelImager;
class ProtocolSettings;
class TrayWidgets;

namespace Ui {
class DefaultProtocolSetupDialog;
}

class DefaultProtocolSetupDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kPollMs = 1000;

    DefaultProtocolSetupDialog(PendrelImager* imager, QWidget* parent, Qt::WindowFlags flags = Qt::WindowFlags());
    ~DefaultProtocolSetupDialog() override;

    // For a dialog shown without waiting: its destructor gives the imager back.
    void setCloseImagerOnDestroy(bool close) { mCloseImagerOnDestroy = close; }
    TrayWidgets* row(int trayType) const { return mRows.value(PendrelApplication::ETrayType(trayType)); }
    int pollTimerId() const { return mPollTimerId; }

public slots:
    void on_closeButton_clicked();
    void onSelectButtonClicked(PendrelApplication::ETrayType trayType);
    void onCreateEditButtonClicked(PendrelApplication::ETrayType trayType);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void startPolling();
    void stopPolling();
    // Stores the protocol as the tray's default and refreshes the row; false
    // (with the row left as it was) when the imager refused it or it could
    // not be written.
    bool storeDefault(PendrelApplication::ETrayType trayType, const ProtocolSettings& protocol);

    QMap<PendrelApplication::ETrayType, TrayWidgets*> mRows;
    PendrelImager* mImager;
    int mPollTimerId = -1;
    bool mCloseImagerOnDestroy = false;
    std::unique_ptr<Ui::DefaultProtocolSetupDialog> mUi;
};
