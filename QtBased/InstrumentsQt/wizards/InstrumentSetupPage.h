// The base of every page of the hood calibration wizard: the imager being
// calibrated, the wizard's Next text, and the one way a page runs a
// calibration procedure of the imager.
#pragma once

#include <QWizardPage>

#include <functional>

class QAbstractButton;
class QDateTime;
class QLabel;
class QProgressDialog;
class TolvarImager;

class InstrumentSetupPage : public QWizardPage
{
    Q_OBJECT

public:
    explicit InstrumentSetupPage(QWidget* parent = nullptr);

    // Set by the wizard right after it makes the page (by the setup dialog
    // for the hardware page it embeds); not owned.
    TolvarImager* imager() const { return mImager; }
    void setImager(TolvarImager* imager) { mImager = imager; }

protected:
    // "Skip" or "Next >" on the wizard's Next button; the text stays until
    // another page sets it.
    void setNextButtonText(bool skip);

    // Runs a calibration procedure behind an application-modal progress
    // dialog, with the start button and the wizard held still until it
    // returns. A procedure that throws ends the wizard with the lamps off and
    // tells the user; the result is then false.
    bool runProcedure(QAbstractButton* startButton, const std::function<bool(QProgressDialog&)>& procedure);

    // Moves the wizard on, as a successful procedure does.
    void advance();

    // Lamp switching on page entry: a controller that fails here ends the
    // wizard as a failing procedure does, instead of escaping the page.
    void switchLightSource(int lightSource);

    // The flat-field pages: on entry, "Skip", the epi white lamps for placing
    // the target, and the date of the flat when there is one.
    void enterFlatFieldPage(QLabel* caliLabel, QLabel* dateLabel, bool hasFlat, const QDateTime& flatDate);
    // Asks for the filter position, then (on a real hood) runs the
    // procedure; after success lights the hood for removing the target, asks
    // the user to remove it and moves on. A simulated hood only moves on.
    void startFlatField(int filterPosition, QAbstractButton* startButton,
                        const std::function<bool(QProgressDialog&)>& procedure, const QString& removalMessage);

    TolvarImager* mImager = nullptr;

private:
    void abandonWizard(const QString& failure);
};
