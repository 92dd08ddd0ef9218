// The compact tray imager's set-up window: the instrument's identity, the
// trays ready for use, and the white flat field and the dark reference with
// the date of each and a button that acquires it anew, guiding the user to put
// the right tray in (or take every tray out) and to close the door first.
#pragma once

#include <QDialog>
#include <QList>

#include <memory>

class PendrelImager;
class QLayout;

namespace Ui {
class InstrumentSetupPNVDialog;
}

class InstrumentSetupPNVDialog : public QDialog
{
    Q_OBJECT

public:
    InstrumentSetupPNVDialog(PendrelImager* imager, QWidget* parent);
    ~InstrumentSetupPNVDialog() override;

    void setControlsEnabled(bool enabled);
    QString darkDateText() const;
    QString whiteFlatDateText() const;
    void updateDarkDate();
    void updateWhiteFlatDate();
    int pollTimerId() const { return mPollTimerId; }

public slots:
    void on_resetWhiteFlatButton_clicked();
    void on_resetDarkButton_clicked();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    QList<QLayout*> trayLayouts();
    void startPolling();
    void stopPolling();
    void showAccessProblem(const QString& message);

    std::unique_ptr<Ui::InstrumentSetupPNVDialog> mUi;
    PendrelImager* mImager;
    int mPollInterval = 1000;
    int mPollTimerId = 0;
};
