/*
 * Shows an imager's identity, its calibrated trays and two calibration dates, and acquires the
 * white flat field or the dark image anew on request. While the window is idle a timer calls
 * checkTray about once a second. Each reset first loops until tray and door are as required, then
 * stops the timer, disables the buttons and acquires behind a progress dialog. Afterwards it
 * rereads the date, enables the buttons and restarts the timer. The timer must rest during an
 * acquisition, or a poll could reach the imager in the middle of it.
 */
#include "wizards/InstrumentSetupPNVDialog.h"

#include "ui_InstrumentSetupPNVDialog.h"

#include "wizards/InstrumentResources.h"

#include "imagers/PendrelImager.h"
#include "protocols/ImagerManagerIF.h"
#include "settings/ProductName.h"
#include "system/Exception.h"
#include "widgets/Dialogs.h"
#include "widgets/ProgressDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimerEvent>
#include <QVBoxLayout>

namespace {

// A simulated imager gives N/A even when the date is valid; a real one gives it only for an
// invalid date.
QString dateText(bool simulated, const QDateTime& date)
{
    if (simulated || !date.isValid())
        return QStringLiteral("N/A");
    return date.toString(Qt::TextDate);
}

} // namespace

InstrumentSetupPNVDialog::InstrumentSetupPNVDialog(PendrelImager* imager, QWidget* parent)
    : QDialog(parent, Qt::WindowTitleHint | Qt::WindowSystemMenuHint)
    , mUi(std::make_unique<Ui::InstrumentSetupPNVDialog>())
    , mImager(imager)
{
    initInstrumentResources();
    mUi->setupUi(this);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    for (QLabel* label : {mUi->modelLabel, mUi->serialNumberLabel, mUi->cameraLabel, mUi->firmwareLabel,
                          mUi->lastDarkCalTimeLabel, mUi->whiteFlatDateLabel}) {
        QFont font = label->font();
        font.setFamily(QStringLiteral("Courier New"));
        label->setFont(font);
    }
    // The first read that throws ends the filling: labels set before it keep their text, later
    // ones keep what the form gave them, and the window still opens after the warning.
    try {
        mUi->modelLabel->setText(ImagerManagerIF::imagerTypeName(mImager->imagerType()));
        mUi->serialNumberLabel->setText(QString::fromStdString(mImager->serialNumber()));
        mUi->cameraLabel->setText(QString::fromStdString(mImager->cameraSerialNumber()));
        mUi->firmwareLabel->setText(QString::fromStdString(mImager->firmwareVersion()));
        // Constructed with the group box as its parent, this becomes the layout of the box;
        // addLayout then takes ownership of each column.
        auto* trays = new QHBoxLayout(mUi->trayGroupBox);
        for (QLayout* tray : trayLayouts()) {
            trays->addLayout(tray);
            trays->addSpacing(20);
        }
        trays->addStretch();
        updateDarkDate();
        updateWhiteFlatDate();
        // The button starts disabled without a white tray calibration; setControlsEnabled applies
        // the same test after each acquisition.
        if (!mImager->isTrayCalibrated(PendrelApplication::WhiteTray))
            mUi->resetWhiteFlatButton->setEnabled(false);
    } catch (const OstrelNative::Exception& e) {
        Dialogs::warning(this, productName(), tr("Unable to access imager data because:\n\n%1").arg(e.message()));
    }
    setWindowTitle(tr("Instrument Setup"));
    // This stands outside the try block, so polling starts even when the identity could not be
    // read.
    startPolling();
}

InstrumentSetupPNVDialog::~InstrumentSetupPNVDialog()
{
    stopPolling();
}

// Builds one column for each calibrated tray, picture above name, in the order the imager lists
// them. The widgets belong to the group box at once, but the columns have no parent until the
// constructor adds them to its row.
QList<QLayout*> InstrumentSetupPNVDialog::trayLayouts()
{
    QList<QLayout*> layouts;
    for (int tray : mImager->calibratedTrays()) {
        auto* column = new QVBoxLayout;
        column->setAlignment(Qt::AlignCenter);
        const QString name = PendrelApplication::trayTypeName(tray);
        auto* picture = new QLabel(mUi->trayGroupBox);
        picture->setObjectName(QStringLiteral("TrayImage_%1").arg(name));
        picture->setPixmap(PendrelApplication::trayPixmap(tray, 0));
        auto* label = new QLabel(name, mUi->trayGroupBox);
        label->setObjectName(QStringLiteral("TrayLabel_%1").arg(name));
        column->addWidget(picture, 0, Qt::AlignCenter);
        column->addSpacing(5);
        column->addWidget(label, 0, Qt::AlignCenter);
        layouts << column;
    }
    return layouts;
}

QString InstrumentSetupPNVDialog::darkDateText() const
{
    return dateText(mImager->isSimulated(), mImager->darkFileDate());
}

QString InstrumentSetupPNVDialog::whiteFlatDateText() const
{
    return dateText(mImager->isSimulated(), mImager->whiteFlatFileDate());
}

// A date that cannot be read leaves the label's former text in place. Nothing is thrown or
// reported, so the reset methods can call this on their error paths without a second warning;
// updateWhiteFlatDate keeps the same rule.
void InstrumentSetupPNVDialog::updateDarkDate()
{
    try {
        mUi->lastDarkCalTimeLabel->setText(darkDateText());
    } catch (...) {
    }
}

void InstrumentSetupPNVDialog::updateWhiteFlatDate()
{
    try {
        mUi->whiteFlatDateLabel->setText(whiteFlatDateText());
    } catch (...) {
    }
}

// Disabling never queries the imager. Enabling asks it whether the white tray is calibrated; if
// that throws one of the program's own exceptions, the user is warned and the white flat button
// stays off while the other two are on.
void InstrumentSetupPNVDialog::setControlsEnabled(bool enabled)
{
    mUi->resetDarkButton->setEnabled(enabled);
    mUi->okButton->setEnabled(enabled);
    bool white = false;
    if (enabled) {
        try {
            white = mImager->isTrayCalibrated(PendrelApplication::WhiteTray);
        } catch (const OstrelNative::Exception& e) {
            Dialogs::warning(this, productName(),
                             tr("Unable to access imager data because:\n\n%1").arg(e.message()));
        }
    }
    mUi->resetWhiteFlatButton->setEnabled(white);
}

// Stopping first keeps a single timer: a second startTimer would overwrite the stored id and leave
// the earlier timer running with nothing to kill it by.
void InstrumentSetupPNVDialog::startPolling()
{
    stopPolling();
    mPollTimerId = startTimer(mPollInterval);
}

// An id of 0 means that no timer runs, so calling this twice is harmless.
void InstrumentSetupPNVDialog::stopPolling()
{
    if (mPollTimerId != 0)
        killTimer(mPollTimerId);
    mPollTimerId = 0;
}

void InstrumentSetupPNVDialog::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != mPollTimerId || mPollTimerId == 0) {
        QDialog::timerEvent(event);
        return;
    }
    // The timer rests during the check, so the interval counts from its end: a check of 400 ms
    // gives a poll about every 1400 ms. Should checkTray process events, no second check can start
    // inside the first.
    stopPolling();
    try {
        // A failed check is dropped and tried again at the next tick; a warning here could come
        // back every second.
        mImager->checkTray();
    } catch (...) {
    }
    startPolling();
}

// The catch-all handlers have no text to give and pass a null string, which selects the message
// without a reason.
void InstrumentSetupPNVDialog::showAccessProblem(const QString& message)
{
    Dialogs::warning(this, productName(),
                     message.isNull() ? tr("There was a problem accessing the imager.")
                                      : tr("There was a problem accessing the imager: %1").arg(message));
}

void InstrumentSetupPNVDialog::on_resetWhiteFlatButton_clicked()
{
    if (mImager->isSimulated()) {
        Dialogs::information(this, productName(), tr("Flat field calibration is unavailable in simulation."));
        return;
    }
    if (Dialogs::information(this, productName(),
                             tr("Insert white tray.\n\nMake sure the tray is clean. Cleaning instructions are printed "
                                "on the tray."),
                             QMessageBox::Ok | QMessageBox::Cancel)
        != QMessageBox::Ok)
        return;
    // Polling and buttons are still untouched here, so Cancel and the error paths can return
    // without restoring anything. The timer goes on running while the warnings are open.
    try {
        for (;;) {
            int tray = PendrelApplication::NoTray;
            const bool white = mImager->detectTray(tray) && tray == PendrelApplication::WhiteTray;
            // The door is queried only once the white tray is found. With another tray or none,
            // the longer text asks for both the tray and the door, whatever the door's state.
            if (white && !mImager->isDoorOpen())
                break;
            const QString text = white ? tr("Close the tray door and click Retry.")
                                       : tr("Please insert the White tray.\nClose the tray door and click Retry.");
            if (Dialogs::warning(this, productName(), text, QMessageBox::Retry | QMessageBox::Cancel)
                != QMessageBox::Retry)
                return;
            // Runs between Retry and the next detectTray. The dark image loop calls it at the
            // start of each pass instead, so also before its first test.
            mImager->checkTray();
        }
    } catch (const OstrelNative::Exception& e) {
        showAccessProblem(e.message());
        updateWhiteFlatDate();
        return;
    } catch (...) {
        showAccessProblem(QString());
        updateWhiteFlatDate();
        return;
    }

    // From here on the method has no early return and the acquisition's exceptions are caught, so
    // the three restoring calls at the end are reached after success and failure alike.
    stopPolling();
    setControlsEnabled(false);
    bool failed = false;
    QString failure;
    auto* progress = new ProgressDialog(this);
    try {
        progress->start();
        progress->setText(tr("Acquiring flat field").toStdWString());
        // A false result and an exception both count as failure. Only the program's own exception
        // supplies a reason; otherwise the text stays empty and the shorter warning is shown.
        if (mImager->initializeTray(PendrelApplication::WhiteTray, progress, true))
            progress->setText(tr("Acquisition complete").toStdWString());
        else
            failed = true;
    } catch (const OstrelNative::Exception& e) {
        failed = true;
        failure = e.message();
    } catch (...) {
        failed = true;
    }
    progress->finish();
    if (failed) {
        Dialogs::warning(this, productName(),
                         failure.isEmpty()
                             ? tr("Resetting the flat field failed. The original flat field will be used.")
                             : tr("Resetting the flat field failed because:\n%1\n\nThe original flat field will be "
                                  "used.")
                                   .arg(failure));
    }
    // The date is reread after a failure too, so the label follows what the imager reports now.
    updateWhiteFlatDate();
    setControlsEnabled(true);
    startPolling();
}

// Takes the same course as the white flat reset with the opposite tray condition: detectTray must
// find no tray before the dark image is acquired.
void InstrumentSetupPNVDialog::on_resetDarkButton_clicked()
{
    if (mImager->isSimulated()) {
        Dialogs::information(this, productName(), tr("Dark image calibration is unavailable in simulation."));
        return;
    }
    if (Dialogs::information(this, productName(), tr("Remove all trays from the imager and close the tray door."),
                             QMessageBox::Ok | QMessageBox::Cancel)
        != QMessageBox::Ok)
        return;
    try {
        for (;;) {
            mImager->checkTray();
            int tray = PendrelApplication::NoTray;
            const bool present = mImager->detectTray(tray);
            // With a tray present the door is not queried and the text asks for the tray's
            // removal. No tray and an open door gives only the request to close it; no tray and a
            // closed door ends the loop.
            const bool open = !present && mImager->isDoorOpen();
            if (!present && !open)
                break;
            const QString text = present ? tr("Remove tray from imager.\nClose the tray door and click Retry.")
                                         : tr("Close the tray door and click Retry.");
            if (Dialogs::warning(this, productName(), text, QMessageBox::Retry | QMessageBox::Cancel)
                != QMessageBox::Retry)
                return;
        }
    } catch (const OstrelNative::Exception& e) {
        showAccessProblem(e.message());
        updateDarkDate();
        return;
    } catch (...) {
        showAccessProblem(QString());
        updateDarkDate();
        return;
    }

    stopPolling();
    setControlsEnabled(false);
    bool failed = false;
    QString failure;
    auto* progress = new ProgressDialog(this);
    try {
        progress->start();
        progress->setText(tr("Acquiring dark image").toStdWString());
        if (mImager->acquireDarkImage(progress, true))
            progress->setText(tr("Acquisition complete").toStdWString());
        else
            failed = true;
    } catch (const OstrelNative::Exception& e) {
        failed = true;
        failure = e.message();
    } catch (...) {
        failed = true;
    }
    progress->finish();
    if (failed) {
        Dialogs::warning(this, productName(),
                         failure.isEmpty()
                             ? tr("Resetting the dark image failed. The original dark image will be used.")
                             : tr("Resetting the dark image failed because:\n%1\n\nThe original dark image will be "
                                  "used.")
                                   .arg(failure));
    }
    // The warning above has been closed by now, so polling does not resume behind it.
    updateDarkDate();
    setControlsEnabled(true);
    startPolling();
}
