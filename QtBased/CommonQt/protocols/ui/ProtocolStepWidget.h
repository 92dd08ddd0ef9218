// The base of every page of the protocol editor. A page edits the protocol
// record it is given directly: each control change is written into the record
// at once, so the window that owns the record sees it modified without an
// apply step. Pages also live outside a protocol window (the analysis dialogs
// embed the detection and molecular-weight pages on a document's copy of its
// protocol); there they carry no step number.
#pragma once

#include <QWidget>

class ProtocolSettings;

class ProtocolStepWidget : public QWidget
{
    Q_OBJECT

public:
    // The record is not owned and must outlive the page; step -1 shows no number.
    ProtocolStepWidget(ProtocolSettings* settings, int step, QWidget* parent = nullptr,
                       Qt::WindowFlags flags = Qt::WindowFlags());
    ~ProtocolStepWidget() override;

    // The translated title shown in the header above the page.
    virtual QString stepTitle() const = 0;
    // Reloads the controls that another part of the program may have changed
    // in the record while the page was hidden.
    virtual void refreshFromSettings();

    ProtocolSettings* settings() const { return mSettings; }
    int stepNumber() const { return mStep; }

protected:
    ProtocolSettings* mSettings = nullptr;
    int mStep = -1;
};
