// The front panel of the compact tray imager when no instrument is connected:
// the user picks the inserted tray, presses the front button and opens or
// closes the door, and the manager's simulated tray imager reacts as it would
// to its controller. While the window is shown the simulated imager behaves
// like a connected instrument. Closing the window deletes it and disconnects
// the simulated instrument.
#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>

class PendrelImager;
class QButtonGroup;
class QCheckBox;
class ImagePushButton;

class PNVSimulatorDialog : public QDialog
{
    Q_OBJECT

public:
    // The simulated instrument counts as calibrated unless Shift is held
    // while the window is built.
    PNVSimulatorDialog(PendrelImager* simulatedImager, QWidget* parent);
    ~PNVSimulatorDialog() override;

    // The controller's sense status for a simulated tray (4: no tray).
    static unsigned long trayStatusWord(int tray);
    // Whether Shift is held now; tests put their own answer in.
    static std::function<bool()>& shiftHeldQuery();

    QButtonGroup* trayButtons() const { return mTrayButtons; }
    ImagePushButton* bigGreenButton() const { return mBigGreenButton; }
    QCheckBox* doorOpenCheckBox() const { return mDoorOpen; }

public slots:
    void onCurrentTryButtonClicked(int id);
    void onBigGreenButtonClicked(bool checked);
    void onDoorOpenClicked(bool checked);

private:
    QPointer<PendrelImager> mImager;
    QButtonGroup* mTrayButtons = nullptr;
    ImagePushButton* mBigGreenButton = nullptr;
    QCheckBox* mDoorOpen = nullptr;
};

// Builds the simulator window on first use (announcing the simulated
// instrument to the manager), shows it, and in every case raises and
// activates it. Null without an imager manager.
PNVSimulatorDialog* showPendrelSimulator();
