// The calibration wizard of the hood imagers. The caller lists the pages it
// wants by kind; the wizard makes one page per kind in that order and always
// ends with the summary. The same window serves the full set-up of a newly
// found hood, the renewed bias of a type 3 hood and every single
// recalibration started from the setup dialog or the hardware page. The
// pages start the imager's procedures, which keep the results; the wizard
// keeps no calibration data itself.
#pragma once

#include <QList>
#include <QWizard>

class InstrumentSetupPage;
class QCloseEvent;
class TolvarImager;

class InstrumentSetupWizard : public QWizard
{
    Q_OBJECT

public:
    // Callers pass lists of these values, so the numbers are fixed.
    enum EPage {
        StartPage = 0,
        HardwareSetupPage = 1,
        LensUVPage = 2,
        LensOffsetPage = 3,
        FlatLensPage = 4,
        FlatWhitePage = 5,
        FlatOrangePage = 6,
        DarkPage = 7,
        SummaryPage = 8,
        StartBiasPage = 9,
    };

    InstrumentSetupWizard(TolvarImager* imager, QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    // Leaves the lamps off also when the wizard goes without being finished,
    // and forgets the confirmed filter position so the next user of the
    // filter asks again.
    ~InstrumentSetupWizard() override;

    // Called once, before the wizard runs: the listed pages in order, then the
    // summary.
    void setPages(const QList<int>& pageKinds, bool hideSummaryNote);
    // The page of the kind, added as the next page; null (and nothing added)
    // for a kind outside the enumeration.
    InstrumentSetupPage* createPage(int kind);

    // True at once for a real hood that holds a focus calibration; otherwise
    // the user is asked whether to leave the instrument uncalibrated.
    bool confirmCancel();

    TolvarImager* imager() const { return mImager; }

    // While a page's procedure runs the wizard can neither close nor change page.
    bool isProcedureRunning() const { return mProcedureRunning; }
    void setProcedureRunning(bool running);
    // Ends the wizard after a failure that leaves the instrument in doubt,
    // without asking, with the lamps off.
    void abandon();

public slots:
    void reject() override;
    void done(int result) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void lampsOff();

    TolvarImager* mImager;
    bool mProcedureRunning = false;
    bool mLampsSwitchedOff = false;
    QList<bool> mButtonStates;
};
