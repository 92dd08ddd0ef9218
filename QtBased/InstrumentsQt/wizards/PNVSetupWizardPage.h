// A page of the tray imager's wizards. A page may run a long instrument
// operation inside the user-interface thread (the progress indicator keeps the
// window alive), tells the wizard when it ended or failed, controls the
// wizard's Next text ("Skip" for a page the user may pass over) and its Back
// button, and says whether the wizard may close while it works.
#pragma once

#include <QList>
#include <QString>
#include <QWizardPage>

class PendrelImager;
class QLabel;

namespace OstrelNative {
class Exception;
}

class PNVSetupWizardPage : public QWizardPage
{
    Q_OBJECT

public:
    PNVSetupWizardPage(PendrelImager* imager, QWidget* parent);
    ~PNVSetupWizardPage() override;

    void initializePage() override;

    // The page became the wizard's current page, or stopped being it.
    virtual void setActive(bool active);
    // Whether the wizard may close now.
    virtual bool canLeave();
    // Asks a running operation to stop at its next step.
    virtual void cancelOperation();
    virtual bool isBusy() const;
    // The Back button is on view and enabled exactly while the page allows it.
    virtual void updateBackButton();

    void updateNextButtonText();
    void setSkipMode(bool skip);
    bool skipMode() const { return mSkipMode; }
    void setBackEnabled(bool enabled);
    bool backEnabled() const { return mBackEnabled; }

    PendrelImager* imager() const { return mImager; }
    QString instrumentPixmapPath() const;
    bool isMacStyle() const;

    // Every label of the page gets a font two points larger.
    void enlargeLabelFonts();
    // The labels wrap at the width of the sizing label's text and get the
    // height their wrapped text needs.
    static void fitLabelsToSizingLabel(QLabel* sizingLabel, const QList<QLabel*>& labels, bool hideSizingLabel);

signals:
    // An operation of the page ended, successfully or not, without an exception.
    void onAsynOperationComplete(PNVSetupWizardPage* page);
    // An exception escaped an operation of the page.
    void onTerminateWizard(OstrelNative::Exception& exception, PNVSetupWizardPage* page);

protected:
    // Hands whatever escaped an operation to the wizard: the exception family
    // as it is, anything else as an exception without a message.
    void terminateWith(std::exception_ptr error);

private:
    PendrelImager* mImager;
    bool mSkipMode = false;
    bool mBackEnabled = false;
};
