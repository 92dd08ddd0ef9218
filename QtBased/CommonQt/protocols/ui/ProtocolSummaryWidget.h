// The protocol step "Protocol Summary": a read-only overview with one line per
// step, each from the static summary text of its page class. A switched-off
// step reads "Disabled" in italics. The lines are refilled each time the
// summary is shown.
#pragma once

#include "protocols/ui/ProtocolStepWidget.h"

class QLabel;

class ProtocolSummaryWidget : public ProtocolStepWidget
{
    Q_OBJECT

public:
    ProtocolSummaryWidget(ProtocolSettings* settings, int step = -1, QWidget* parent = nullptr,
                          Qt::WindowFlags flags = Qt::WindowFlags());
    ~ProtocolSummaryWidget() override;

    QString stepTitle() const override;
    void refreshSummary();

    // The value labels of the lines; the activation line is null where the
    // imager has no activation step.
    QLabel* activationLabel() const { return mActivation; }
    QLabel* imagingLabel() const { return mImaging; }
    QLabel* detectionLabel() const { return mDetection; }
    QLabel* molecularWeightLabel() const { return mMolecularWeight; }
    QLabel* outputLabel() const { return mOutput; }

private:
    QLabel* mActivation = nullptr;
    QLabel* mImaging = nullptr;
    QLabel* mDetection = nullptr;
    QLabel* mMolecularWeight = nullptr;
    QLabel* mOutput = nullptr;
};
