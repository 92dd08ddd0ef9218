/*
 * Edits the output choice and report title of a protocol, writing each change straight into the
 * shared settings record with no separate apply step. The record is read into the controls at
 * construction and again on show and hide. Button slots write the print choice back, while the
 * title is written when editing finishes or the widget closes.
 */
#include "protocols/ui/ReportStepWidget.h"

#include "ui_ReportStepWidget.h"

#include "protocols/ProtocolSettings.h"

#include <QCloseEvent>

ReportStepWidget::ReportStepWidget(ProtocolSettings* settings, int step, QWidget* parent, Qt::WindowFlags flags)
    : ProtocolStepWidget(settings, step, parent, flags), ui(std::make_unique<Ui::ReportStepWidget>())
{
    ui->setupUi(this);
    ui->iconLabel->setPixmap(QPixmap(QStringLiteral(":/commonQt/Info.png")));
    ui->iconLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateFromSettings();
}

ReportStepWidget::~ReportStepWidget() = default;

QString ReportStepWidget::stepTitle() const
{
    return tr("Specify Output");
}

void ReportStepWidget::updateFromSettings()
{
    // Each selection runs the slots of the buttons it changes, which keeps at
    // most one of the two print choices on in the record.
    ui->autoPrintRadioButton->setChecked(mSettings->autoPrint());
    // Read only after the line above has run its slot: with both flags set, checking the report
    // button clears the image flag, so report printing wins.
    ui->autoImagePrintRadioButton->setChecked(mSettings->autoImagePrint());
    ui->displayOnlyRadioButton->setChecked(!mSettings->autoPrint() && !mSettings->autoImagePrint());
    // Only an empty field is filled, so a refresh on show or hide keeps text the user has typed.
    if (ui->editReportTitle->text().isEmpty())
        ui->editReportTitle->setText(mSettings->reportTitle());
    ui->editReportTitle->setEnabled(!mSettings->autoImagePrint());
}

void ReportStepWidget::on_autoPrintRadioButton_toggled(bool on)
{
    mSettings->setAutoPrint(on);
    if (on)
        mSettings->setAutoImagePrint(false);
}

void ReportStepWidget::on_autoImagePrintRadioButton_toggled(bool on)
{
    mSettings->setAutoImagePrint(on);
    if (on)
        mSettings->setAutoPrint(false);
    ui->editReportTitle->setEnabled(!mSettings->autoImagePrint());
}

void ReportStepWidget::on_displayOnlyRadioButton_toggled(bool on)
{
    // Switching off needs no write, because the button that comes on sets its own flag.
    if (!on)
        return;
    mSettings->setAutoPrint(false);
    mSettings->setAutoImagePrint(false);
}

void ReportStepWidget::on_editReportTitle_editingFinished()
{
    mSettings->setReportTitle(ui->editReportTitle->text());
}

bool ReportStepWidget::event(QEvent* event)
{
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
        updateFromSettings();
    return ProtocolStepWidget::event(event);
}

void ReportStepWidget::closeEvent(QCloseEvent* event)
{
    // Catches a title still being typed, for which editingFinished has not fired.
    if (ui->editReportTitle->text() != mSettings->reportTitle())
        mSettings->setReportTitle(ui->editReportTitle->text());
    ProtocolStepWidget::closeEvent(event);
}

void ReportStepWidget::summaryText(const ProtocolSettings& settings, QString& text, bool& switchedOff)
{
    if (!settings.enableReport()) {
        text = tr("Disabled");
        switchedOff = true;
        return;
    }
    switchedOff = false;
    text = tr("Output Action = ");
    if (settings.autoImagePrint())
        text += tr("Automatically print image");
    else if (settings.autoPrint())
        text += tr("Automatically print report");
    else
        text += tr("Display report only");
    // Image printing leaves the title out, matching the disabled field; report printing with title
    // "A" adds a second line, "Report title = A".
    if (!settings.reportTitle().isEmpty() && !settings.autoImagePrint())
        text += tr("\nReport title = %1").arg(settings.reportTitle());
}
