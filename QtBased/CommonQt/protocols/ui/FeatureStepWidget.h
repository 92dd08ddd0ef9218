// The protocol step "Detect Lanes And Bands": how sensitive band detection
// is, low, high or a custom value. It writes every change straight into the
// protocol record it is given, so it works inside a protocol window as well as
// on a document's working copy in the analysis dialogs.
#pragma once

#include "protocols/ui/ProtocolStepWidget.h"

#include <memory>

namespace Ui {
class FeatureStepWidget;
}

class FeatureStepWidget : public ProtocolStepWidget
{
    Q_OBJECT

public:
    // The record is not owned and must outlive the page; step -1 shows no number.
    FeatureStepWidget(ProtocolSettings* settings, int step, QWidget* parent = nullptr,
                      Qt::WindowFlags flags = Qt::WindowFlags());
    ~FeatureStepWidget() override;

    QString stepTitle() const override;
    Ui::FeatureStepWidget* form() const { return ui.get(); }

    // The summary of the step and whether it is switched off.
    static void summaryText(const ProtocolSettings& settings, QString& text, bool& switchedOff);

public slots:
    void on_lowRadioButton_toggled(bool on);
    void on_highRadioButton_toggled(bool on);
    void on_customRadioButton_toggled(bool on);
    void on_sensSpinBox_valueChanged(int value);

private:
    // Shows a fixed value and keeps the value controls quiet while it is shown.
    void showFixedSensitivity(int mode, int value);

    std::unique_ptr<Ui::FeatureStepWidget> ui;
};
