// The instrument setup window of the hood imagers: the instrument's identity,
// its optional hardware (the calibration wizard's hardware page, embedded),
// and the date of each calibration with a Reset that runs the matching pages
// of the calibration wizard. Every date is read from the imager at each
// refresh; the dialog keeps nothing of its own. The hardware options are read
// from the hood's file when it opens, and those the user changed are carried
// onto what the file holds when it closes.
#pragma once

#include "wizards/HardwareOptionsSession.h"

#include <QDialog>
#include <QList>

#include <functional>
#include <memory>

class TolvarImager;

namespace Ui
{
class InstrumentSetupDialog;
}

class InstrumentSetupDialog : public QDialog
{
    Q_OBJECT

public:
    // The main window is accepted for the opener's sake and not used.
    InstrumentSetupDialog(TolvarImager* imager, QWidget* mainWindow, QWidget* parent = nullptr);
    ~InstrumentSetupDialog() override;

    // How the developer's Shift (which runs the wizard on a simulated hood)
    // is read; tests hold Shift without a keyboard. Null restores the real
    // keyboard.
    using ModifiersQuery = std::function<Qt::KeyboardModifiers()>;
    static void setModifiersQuery(ModifiersQuery query);

public slots:
    void updateCalibrationDates();
    // OK, the close box and Escape alike: the hardware options changed reach
    // the instrument's file now, and a file that cannot be written is told
    // before the window closes.
    void done(int result) override;

private slots:
    void on_lensButton_clicked();
    void on_darkButton_clicked();
    void on_flatButton_clicked();

private:
    void resetCalibration(const QList<int>& pages, const QString& simulationMessage);

    std::unique_ptr<Ui::InstrumentSetupDialog> mUi;
    TolvarImager* mImager;
    // Read when the window opens, so it shows the hood as it is set up now.
    HardwareOptionsSession mOptions;
};
