// The frame of the tray imager's wizards: numbered steps in the title, a
// question before a cancel, the set-up undone when cancelled or ended by an
// instrument error, and no end while a page's instrument operation still
// runs (the wizard then hides and ends when the operation returns).
#pragma once

#include <QMap>
#include <QWizard>

class PendrelImager;
class PNVSetupWizardPage;

namespace OstrelNative {
class Exception;
}

class PNVSetupWizardBase : public QWizard
{
    Q_OBJECT

public:
    PNVSetupWizardBase(PendrelImager* imager, QWidget* parent, Qt::WindowFlags flags = Qt::WindowFlags());
    ~PNVSetupWizardBase() override;

    PendrelImager* imager() const { return mImager; }
    // Whether the creator goes on to the default protocol set-up after an accepted end.
    bool runProtocolOnCompletion() const { return mRunProtocolOnCompletion; }
    // For a wizard shown without waiting: its destructor gives the imager back.
    void setCloseImagerOnDestroy(bool close) { mCloseImagerOnDestroy = close; }
    bool isClosePending() const { return mClosePending; }
    int stepOfPage(int pageId) const { return mStepOfPage.value(pageId); }
    int stepCount() const { return mStepCount; }

    virtual void updateTitle(int pageId) = 0;
    // True when the user confirms the cancel.
    virtual bool confirmCancel() = 0;
    // Undoes what the wizard set up in the imager.
    virtual void revertSetup() = 0;
    // The last page: no cancel question and no Cancel button there.
    virtual bool isLastStep() const = 0;

public slots:
    void pageActivated(int pageId);
    void done(int result) override;
    void onRunProtocolOnCompletionChange(int state);
    void onAsynOperationComplete(PNVSetupWizardPage* page);
    void onTerminateWizard(OstrelNative::Exception& exception, PNVSetupWizardPage* page);

protected:
    void closeEvent(QCloseEvent* event) override;
    // Adds the page under the id as the next step.
    void addStep(int pageId, QWizardPage* page);
    void connectPageSignals(const QList<int>& pageIds);
    void updateCancelButton();
    // False when the wizard must stay open; busy tells whether the current
    // page's operation still runs.
    bool prepareToClose(int result, bool& busy);
    // Grows the wizard where the page shown needs more height than it has.
    void growToCurrentPage();
    bool eventFilter(QObject* watched, QEvent* event) override;

    QMap<int, int> mStepOfPage;
    int mStepCount = 0;
    bool mRunProtocolOnCompletion = true;

private:
    PendrelImager* mImager;
    int mActivePageId = -1;
    bool mClosePending = false;
    bool mCloseImagerOnDestroy = false;
};
