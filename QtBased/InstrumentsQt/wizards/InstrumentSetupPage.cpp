/*
 * Gives the wizard's pages their shared behaviour: Next button text, lamp switching, and running
 * an imager procedure with its errors handled. A flat-field page goes through enterFlatFieldPage
 * on entry and startFlatField on start, which passes its work to runProcedure. A procedure that
 * returns false leaves the user on the page, while one that throws goes to abandonWizard and ends
 * the wizard. The imager must be set before these methods can do their work.
 */
#include "wizards/InstrumentSetupPage.h"

#include "wizards/InstrumentSetupWizard.h"

#include "imagers/TolvarImager.h"

#include "protocols/ui/FilterPositionDialog.h"
#include "settings/ProductName.h"
#include "system/Exception.h"
#include "widgets/Dialogs.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QLabel>
#include <QProgressDialog>
#include <QWizard>

InstrumentSetupPage::InstrumentSetupPage(QWidget* parent)
    : QWizardPage(parent)
{
    setMinimumHeight(330);
}

void InstrumentSetupPage::setNextButtonText(bool skip)
{
    if (QWizard* owner = wizard())
        owner->setButtonText(QWizard::NextButton, skip ? tr("Skip") : tr("Next >"));
}

void InstrumentSetupPage::advance()
{
    if (QWizard* owner = wizard())
        owner->next();
}

bool InstrumentSetupPage::runProcedure(QAbstractButton* startButton,
                                       const std::function<bool(QProgressDialog&)>& procedure)
{
    // A page embedded outside the calibration wizard gets null here; the procedure then runs with
    // only the start button held. Inside the wizard a second start is refused while one procedure
    // is running.
    auto* owner = qobject_cast<InstrumentSetupWizard*>(wizard());
    if (owner && owner->isProcedureRunning())
        return false;

    QProgressDialog progress(this, Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setWindowTitle(productName());
    progress.setMinimumDuration(0);
    progress.show();

    if (startButton)
        startButton->setEnabled(false);
    if (owner)
        owner->setProcedureRunning(true);
    bool succeeded = false;
    QString failure;
    bool failed = false;
    try {
        succeeded = procedure(progress);
    } catch (const OstrelNative::Exception& e) {
        failed = true;
        failure = e.message();
    } catch (const std::exception& e) {
        failed = true;
        failure = QString::fromLocal8Bit(e.what());
    } catch (...) {
        failed = true;
    }
    progress.hide();
    // The wizard is released before any error is reported or the page changes, because this
    // restores button states saved for the current page.
    if (owner)
        owner->setProcedureRunning(false);
    if (startButton)
        startButton->setEnabled(true);
    if (!failed)
        return succeeded;
    abandonWizard(failure);
    return false;
}

void InstrumentSetupPage::abandonWizard(const QString& failure)
{
    // An error that escapes a procedure leaves the instrument in an unknown
    // state: the wizard ends (switching the lamps off) rather than let the
    // user carry on with a half-made calibration.
    Dialogs::critical(this, productName(),
                      failure.isEmpty() ? tr("An unexpected error has occurred. Check instrument power and "
                                             "cable connections.")
                                        : tr("An unexpected error has occurred. %1").arg(failure));
    if (auto* owner = qobject_cast<InstrumentSetupWizard*>(wizard()))
        owner->abandon();
}

// A failure has already ended the wizard when this returns, but the caller still carries on with
// its next statement.
void InstrumentSetupPage::switchLightSource(int lightSource)
{
    if (!mImager || mImager->isSimulated())
        return;
    try {
        mImager->setLightSource(lightSource, false);
    } catch (const OstrelNative::Exception& e) {
        abandonWizard(e.message());
    } catch (...) {
        abandonWizard(QString());
    }
}

void InstrumentSetupPage::enterFlatFieldPage(QLabel* caliLabel, QLabel* dateLabel, bool hasFlat,
                                             const QDateTime& flatDate)
{
    setNextButtonText(true);
    if (!mImager)
        return;
    switchLightSource(3);
    // The labels are hidden rather than left alone, since an earlier visit to the page may have
    // shown them.
    if (mImager->isSimulated() || !hasFlat) {
        caliLabel->hide();
        dateLabel->hide();
        return;
    }
    caliLabel->show();
    dateLabel->show();
    QFont font = dateLabel->font();
    font.setFamily(QStringLiteral("Courier New"));
    dateLabel->setFont(font);
    dateLabel->setText(flatDate.toString(Qt::TextDate));
}

void InstrumentSetupPage::startFlatField(int filterPosition, QAbstractButton* startButton,
                                         const std::function<bool(QProgressDialog&)>& procedure,
                                         const QString& removalMessage)
{
    // The filter position is confirmed before the simulation test, so a simulated hood goes
    // through this step too.
    if (!mImager || !FilterPositionDialog::ensureFilterPosition(filterPosition, this))
        return;
    if (mImager->isSimulated()) {
        advance();
        return;
    }
    const bool succeeded = runProcedure(startButton, [&](QProgressDialog& progress) {
        // The order matters: the procedure is not called unless the device is connected.
        if (!mImager->ensureDeviceConnected() || !procedure(progress))
            return false;
        // Lamp switching and the removal message are part of the procedure, so the wizard stays
        // held until the user has answered, and a lamp failure ends it like any other exception.
        mImager->setLightSource(3, false);
        Dialogs::information(this, productName(), removalMessage);
        return true;
    });
    if (succeeded)
        advance();
}
