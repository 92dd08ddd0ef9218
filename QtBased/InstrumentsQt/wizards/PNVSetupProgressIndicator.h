// The progress of an instrument operation shown inside a page of the tray
// imager's wizards: a progress bar and, when the page has one, a label. The
// page owns the indicator and the widgets; the indicator only points at them.
// The page sets mCancelled itself when the user leaves the page or closes the
// wizard while an operation runs; the operation sees it at its next check.
#pragma once

#include "system/ProgressIndicator.h"

class QLabel;
class QProgressBar;

class PNVSetupProgressIndicator : public OstrelNative::ProgressIndicator
{
public:
    // Either widget may be null.
    PNVSetupProgressIndicator(QProgressBar* bar, QLabel* label);
    ~PNVSetupProgressIndicator() override;

    PNVSetupProgressIndicator(const PNVSetupProgressIndicator&) = delete;
    PNVSetupProgressIndicator& operator=(const PNVSetupProgressIndicator&) = delete;

    void setText(std::wstring text) override;
    void start() override;
    // A fraction that puts the bar outside its range leaves it as it is.
    void setProgress(double fraction) override;
    void finish() override;
    bool isCancelled() const override;

    // The dark-image page hides the bar after a failed acquisition.
    void setBarVisible(bool visible);

    QProgressBar* bar;
    QLabel* label;
    bool cancelled = false;
};
