// The progress window of long operations that run in the user-interface
// thread. Library, file and device code report through its ProgressIndicator
// side without knowing about widgets. It cannot be cancelled, and while it is
// shown it blocks input to every window of the program, so that the pending
// events it delivers can start no second edit, undo, close or tool change.
#pragma once

#include "system/ProgressIndicator.h"

#include <QProgressDialog>

Q_DECLARE_INTERFACE(OstrelNative::ProgressIndicator, "OstrelNative::ProgressIndicator")

class ProgressDialog : public QProgressDialog, public OstrelNative::ProgressIndicator
{
    Q_OBJECT
    Q_INTERFACES(OstrelNative::ProgressIndicator)

public:
    explicit ProgressDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~ProgressDialog() override;

    void setText(std::wstring text) override;
    void start() override;
    // Fraction 0 to 1, shown as 0 to 1000; lets pending events run.
    void setProgress(double fraction) override;
    void finish() override;
    bool isCancelled() const override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
