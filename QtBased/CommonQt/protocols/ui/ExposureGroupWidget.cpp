#include "protocols/ui/ExposureGroupWidget.h"

#include "ui_ExposureGroupWidget.h"

#include "protocols/DoubleValidator.h"
#include "protocols/ProtocolSettings.h"
#include "widgets/FieldWidth.h"

namespace {
constexpr double kShortestExposure = 0.001;
constexpr int kDecimals = 3;
}

ExposureGroupWidget::ExposureGroupWidget(QWidget* parent)
    : QGroupBox(parent), ui(std::make_unique<Ui::ExposureGroupWidget>())
{
    ui->setupUi(this);
    ui->exposureStack->setCurrentIndex(0);
    // The stack lays out its first page while the intensity list is still
    // empty, and a combo box keeps the sizes it worked out then. Let the list
    // follow its items and never give up the width they need: both choices
    // show whole at every window size the page accepts.
    ui->exposureComboBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    ui->exposureComboBox->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    // The three choices sit on different rows and pages, so the group keeps
    // them exclusive itself; each slot checks its own button again.
    for (QRadioButton* button : {ui->autoButton, ui->samRadioButton, ui->timedButton})
        button->setAutoExclusive(false);
    mValidator = new DoubleValidator(kShortestExposure, 99, kDecimals, this);
    // Text the field cannot take gives way to the time the record keeps
    // when the user leaves the field or confirms it.
    mValidator->setKeptText([this] { return mSettings ? exposureText(mSettings->exposureTime()) : QString(); });
    ui->timeLineEdit->setValidator(mValidator);
    fitTimeField(99);
    ui->previousExpLabel->hide();
}

ExposureGroupWidget::~ExposureGroupWidget() = default;

void ExposureGroupWidget::setSettings(ProtocolSettings* settings)
{
    mSettings = settings;
}

void ExposureGroupWidget::setTimeLimit(double top)
{
    mValidator->setRange(kShortestExposure, top, kDecimals);
    // The shortest time in the desktop's notation, as the field shows times.
    ui->timeLineEdit->setToolTip(
        tr("Valid range: %1 sec - %2 sec").arg(exposureText(kShortestExposure)).arg(static_cast<int>(top)));
    fitTimeField(top);
}

void ExposureGroupWidget::fitTimeField(double top)
{
    // The longest time is the widest value, with either decimal mark.
    QLocale shown = locale();
    shown.setNumberOptions(shown.numberOptions() | QLocale::OmitGroupSeparator);
    fitFieldWidth(ui->timeLineEdit, {shown.toString(top, 'f', kDecimals), QLocale::c().toString(top, 'f', kDecimals)});
}

void ExposureGroupWidget::fillIntensityList()
{
    const QSignalBlocker blocker(ui->exposureComboBox);
    ui->exposureComboBox->clear();
    ui->exposureComboBox->addItem(tr("Intense Bands"));
    ui->exposureComboBox->addItem(tr("Faint Bands"));
    ui->exposureComboBox->setCurrentIndex(mSettings->autoExposureMode() != 0 ? 1 : 0);
}

QString ExposureGroupWidget::exposureText(double seconds) const
{
    QLocale locale = mValidator->locale();
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale.toString(seconds, 'f', kDecimals);
}

void ExposureGroupWidget::showExposureTime()
{
    ui->timeLineEdit->setText(exposureText(mSettings->exposureTime()));
}

void ExposureGroupWidget::showAutomatic(bool writeMode)
{
    ui->autoButton->setChecked(true);
    ui->timedButton->setChecked(false);
    ui->samRadioButton->setChecked(false);
    ui->timeLineEdit->setEnabled(false);
    ui->exposureComboBox->setEnabled(true);
    if (writeMode)
        mSettings->setExposureMode(0);
}

void ExposureGroupWidget::showManual()
{
    ui->autoButton->setChecked(false);
    ui->samRadioButton->setChecked(false);
    ui->timedButton->setChecked(true);
    ui->timeLineEdit->setEnabled(true);
    ui->exposureComboBox->setEnabled(false);
    ui->samPushButton->setEnabled(false);
}

void ExposureGroupWidget::showSignalAccumulationPage(bool on)
{
    ui->exposureStack->setCurrentIndex(on ? 1 : 0);
}

void ExposureGroupWidget::updateSamSummary()
{
    if (mSettings->firstImageTime() == -1) {
        ui->samLabel->clear();
        return;
    }
    ui->samLabel->setText(tr("(First: %1 sec, Last: %2 sec, Images: %3)")
                              .arg(mSettings->firstImageTime())
                              .arg(mSettings->lastImageTime())
                              .arg(mSettings->samImageCount()));
}

void ExposureGroupWidget::refreshPreviousExposure()
{
    if (mSettings->exposureMode() == 0 && mSettings->previousExposure() > 0) {
        ui->previousExpLabel->setText(
            tr("(Previous exposure: %1 sec)").arg(exposureText(mSettings->previousExposure())));
        ui->previousExpLabel->setVisible(true);
    } else {
        ui->previousExpLabel->setVisible(false);
    }
}

void ExposureGroupWidget::on_autoButton_clicked()
{
    showAutomatic(true);
}

void ExposureGroupWidget::on_exposureComboBox_currentIndexChanged(int index)
{
    mSettings->setAutoExposureMode(index == 0 ? 0 : 1);
}

void ExposureGroupWidget::on_samRadioButton_clicked()
{
    ui->samPushButton->setEnabled(true);
    ui->samRadioButton->setChecked(true);
    ui->timedButton->setChecked(false);
    ui->timeLineEdit->setEnabled(false);
    mSettings->setExposureMode(2);
}

void ExposureGroupWidget::on_samPushButton_clicked()
{
    emit samSetupClicked();
}

void ExposureGroupWidget::on_timedButton_clicked()
{
    showManual();
    mSettings->setExposureMode(1);
}

void ExposureGroupWidget::on_timeLineEdit_editingFinished()
{
    // The validator lets only what this reading takes get here.
    const TypedReading typed = mValidator->read(ui->timeLineEdit->text());
    if (typed.ok)
        mSettings->setExposureTime(typed.value);
    // Shown as kept, in the user's notation: "2.5" typed on a comma desktop
    // shows as "2,500", so the user sees how it was taken.
    showExposureTime();
}

QString ExposureGroupWidget::summaryText(const ProtocolSettings& settings, bool offersSignalAccumulation)
{
    QString text = tr("Exposure = ");
    if (settings.exposureMode() == 0) {
        text += tr("Automatic - ");
        text += settings.autoExposureMode() != 0 ? tr("Faint Bands\n") : tr("Intense Bands\n");
    } else if (settings.exposureMode() == 1 || !offersSignalAccumulation) {
        text += tr("%1 sec\n").arg(QString::number(settings.exposureTime(), 'f', kDecimals));
    } else {
        text += tr("Signal Accumulation\n");
    }
    return text;
}
