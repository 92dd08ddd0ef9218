/*
 * Stores the user's choice of low, high or custom band sensitivity in the protocol record at once.
 * setupUi connects the on_ slots by name, so checking an unchecked radio button in the constructor
 * already runs its slot. The slider and the spin box mirror each other, and the spin box's slot
 * does the storing. In the fixed modes both have their signals blocked, so the 25 or 75 on show
 * does not overwrite the custom value.
 */
#include "protocols/ui/FeatureStepWidget.h"

#include "ui_FeatureStepWidget.h"

#include "protocols/ProtocolSettings.h"

namespace {
// The band detector's fixed sensitivities of its low and high settings.
constexpr int kLowSensitivity = 25;
constexpr int kHighSensitivity = 75;
}

FeatureStepWidget::FeatureStepWidget(ProtocolSettings* settings, int step, QWidget* parent, Qt::WindowFlags flags)
    : ProtocolStepWidget(settings, step, parent, flags), ui(std::make_unique<Ui::FeatureStepWidget>())
{
    ui->setupUi(this);
    ui->lowRadioButton->setText(tr("Low (Better for more prominent bands)"));
    ui->highRadioButton->setText(tr("High (Better for faint bands)"));
    ui->sensSlider->setRange(1, 100);
    ui->sensSpinBox->setRange(1, 100);

    int mode = mSettings->bandDetectionMode();
    // A mode outside 0 to 2 is replaced in the record too: a stored 5 becomes 0 there and the page
    // shows Low.
    if (mode < 0 || mode > 2) {
        mSettings->setBandDetectionMode(0);
        mode = 0;
    }
    if (mode == 1)
        ui->highRadioButton->setChecked(true);
    else if (mode == 2)
        ui->customRadioButton->setChecked(true);
    else
        ui->lowRadioButton->setChecked(true);

    // The two connections do not chase each other: setValue with the value already held emits
    // nothing, so the round trip ends.
    connect(ui->sensSlider, &QSlider::valueChanged, ui->sensSpinBox, &QSpinBox::setValue);
    connect(ui->sensSpinBox, QOverload<int>::of(&QSpinBox::valueChanged), ui->sensSlider, &QSlider::setValue);
}

FeatureStepWidget::~FeatureStepWidget() = default;

QString FeatureStepWidget::stepTitle() const
{
    return tr("Detect Lanes And Bands");
}

void FeatureStepWidget::showFixedSensitivity(int mode, int value)
{
    mSettings->setBandDetectionMode(mode);
    ui->senLabel->setEnabled(false);
    ui->sensSlider->setEnabled(false);
    ui->sensSpinBox->setEnabled(false);
    // The signals stay blocked after this method returns, until on_customRadioButton_toggled
    // releases them. With a custom value of 60, choosing Low shows 25 while this page leaves the
    // 60 in the record alone.
    ui->sensSlider->blockSignals(true);
    ui->sensSpinBox->blockSignals(true);
    ui->sensSlider->setValue(value);
    ui->sensSpinBox->setValue(value);
}

void FeatureStepWidget::on_lowRadioButton_toggled(bool on)
{
    if (on)
        showFixedSensitivity(0, kLowSensitivity);
}

void FeatureStepWidget::on_highRadioButton_toggled(bool on)
{
    if (on)
        showFixedSensitivity(1, kHighSensitivity);
}

void FeatureStepWidget::on_customRadioButton_toggled(bool on)
{
    // The signal also comes with false, when another button takes over; that button's own slot
    // then does the work.
    if (!on)
        return;
    mSettings->setBandDetectionMode(2);
    ui->senLabel->setEnabled(true);
    ui->sensSlider->setEnabled(true);
    ui->sensSpinBox->setEnabled(true);
    // Blocked until both controls hold the stored value, so loading it is not taken for an edit.
    ui->sensSlider->blockSignals(true);
    ui->sensSpinBox->blockSignals(true);
    ui->sensSlider->setValue(mSettings->bandSensitivity());
    ui->sensSpinBox->setValue(mSettings->bandSensitivity());
    ui->sensSlider->blockSignals(false);
    ui->sensSpinBox->blockSignals(false);
}

void FeatureStepWidget::on_sensSpinBox_valueChanged(int value)
{
    mSettings->setBandSensitivity(value);
}

void FeatureStepWidget::summaryText(const ProtocolSettings& settings, QString& text, bool& switchedOff)
{
    text.clear();
    if (!settings.enableDetection()) {
        text = tr("Disabled");
        switchedOff = true;
        return;
    }
    switchedOff = false;
    switch (settings.bandDetectionMode()) {
    case 0:
        text = tr("Band detection sensitivity:\n") + tr("Low (Better for more prominent bands)");
        break;
    case 1:
        text = tr("Band detection sensitivity:\n") + tr("High (Better for faint bands)");
        break;
    case 2:
        text = tr("Custom band detection sensitivity:\n")
               + tr("Band detection sensitivity = %1\n").arg(settings.bandSensitivity());
        break;
    // An unknown mode leaves the text empty, with switchedOff already false.
    default:
        break;
    }
}
