/*
 * Maps two radio buttons to the activation mode in the protocol settings, 0 for the short and 1
 * for the long activation. The constructor checks the button that fits the stored mode, and the
 * toggle slots write the user's choice back at once. summaryText needs no page: it reads the
 * settings it is given.
 */
#include "protocols/ui/ActivationStepWidget.h"

#include "ui_ActivationStepWidget.h"

#include "protocols/ProtocolSettings.h"

ActivationStepWidget::ActivationStepWidget(ProtocolSettings* settings, int step, QWidget* parent,
                                           Qt::WindowFlags flags)
    : ProtocolStepWidget(settings, step, parent, flags), ui(std::make_unique<Ui::ActivationStepWidget>())
{
    ui->setupUi(this);
    ui->shortRadioButton->setText(tr("Quickest result with good sensitivity (2.5 min)"));
    ui->longRadioButton->setText(tr("Quantitative data and best sensitivity (5 min)"));
    // Any mode other than 0 selects the long activation.
    if (mSettings->activationMode() != 0)
        ui->longRadioButton->setChecked(true);
    else
        ui->shortRadioButton->setChecked(true);
}

ActivationStepWidget::~ActivationStepWidget() = default;

QString ActivationStepWidget::stepTitle() const
{
    return tr("Gel Activation");
}

void ActivationStepWidget::on_shortRadioButton_toggled(bool on)
{
    // A change of choice toggles both buttons; only the one switched on writes, so the order of
    // the two signals does not matter.
    if (on)
        mSettings->setActivationMode(0);
}

void ActivationStepWidget::on_longRadioButton_toggled(bool on)
{
    if (on)
        mSettings->setActivationMode(1);
}

void ActivationStepWidget::summaryText(const ProtocolSettings& settings, QString& text, bool& switchedOff)
{
    // A disabled step returns before the mode is read, so its stored choice stays out of the
    // summary.
    if (!settings.enableActivation()) {
        text = tr("Disabled");
        switchedOff = true;
        return;
    }
    switchedOff = false;
    text = settings.activationMode() == 1
               ? tr("Quantitative data and best sensitivity (5 min)")
               : tr("Quickest result with good sensitivity (2.5 min)");
}
