// The protocol step "Gel Activation" of the Nimbra imager: a short or a long
// UV activation of the gel before it is imaged.
#pragma once

#include "protocols/ui/ProtocolStepWidget.h"

#include <memory>

namespace Ui {
class ActivationStepWidget;
}

class ActivationStepWidget : public ProtocolStepWidget
{
    Q_OBJECT

public:
    ActivationStepWidget(ProtocolSettings* settings, int step, QWidget* parent = nullptr,
                         Qt::WindowFlags flags = Qt::WindowFlags());
    ~ActivationStepWidget() override;

    QString stepTitle() const override;
    Ui::ActivationStepWidget* form() const { return ui.get(); }

    static void summaryText(const ProtocolSettings& settings, QString& text, bool& switchedOff);

public slots:
    void on_shortRadioButton_toggled(bool on);
    void on_longRadioButton_toggled(bool on);

private:
    std::unique_ptr<Ui::ActivationStepWidget> ui;
};
