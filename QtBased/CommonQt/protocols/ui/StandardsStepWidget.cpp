/*
 * Edits the molecular weight settings of a protocol step. The fields are filled from the protocol
 * record, and the slots write each change back to it at once, so there is nothing to confirm or
 * undo here. The standard is chosen in a separate dialog, the lanes are typed and brought into a
 * normal form, and the method is picked by its index. summaryText() is independent of the widget
 * and describes whatever settings it is given.
 */
#include "protocols/ui/StandardsStepWidget.h"

#include "ui_StandardsStepWidget.h"

#include "document/StandardLanesString.h"
#include "document/StandardsManager.h"
#include "model/Standard.h"
#include "protocols/ProtocolSettings.h"
#include "toolboxes/ManageStandardsDialog.h"
#include "widgets/Dialogs.h"
#include "widgets/ApplicationWindow.h"

StandardsStepWidget::StandardsStepWidget(ApplicationWindow* applicationWindow, ProtocolSettings* settings, int step,
                                         QWidget* parent, Qt::WindowFlags flags)
    : ProtocolStepWidget(settings, step, parent, flags), ui(std::make_unique<Ui::StandardsStepWidget>()),
      mApplicationWindow(applicationWindow)
{
    // setupUi() also connects the slots named on_object_signal to the form's objects by name.
    // Renaming an object or such a slot cuts the connection without a compile error.
    ui->setupUi(this);
    if (mApplicationWindow && mApplicationWindow->standardsManager()) {
        connect(mApplicationWindow->standardsManager(), &StandardsManager::standardsChanged, this,
                &StandardsStepWidget::onStandardsChanged);
    }
    // A method the program does not know shows as the first one; the record
    // keeps it until the user picks one.
    fillRegressionMethodCombo(ui->fitComboBox, mSettings->interpolationMethod());
    showStandardName(mSettings->standardName());
    ui->lanesLineEdit->setText(mSettings->standardLanes());
    ui->lanesLineEdit->setToolTip(tr("Valid input: lane numbers and/or 'first' and 'last'"));
}

StandardsStepWidget::~StandardsStepWidget() = default;

QString StandardsStepWidget::stepTitle() const
{
    return tr("Analyze Molecular Weight");
}

void StandardsStepWidget::showStandardName(const QString& name)
{
    ui->stdLineEdit->setText(name);
    ui->stdLineEdit->setToolTip(name);
    // setText() leaves the cursor at the end, which would scroll a long name to its tail. At
    // position 0 the beginning shows, and the tool tip holds the whole name.
    ui->stdLineEdit->setCursorPosition(0);
}

void StandardsStepWidget::refreshFromSettings()
{
    // Just the standard's name is read again; the lanes and the method keep what they show.
    showStandardName(mSettings->standardName());
}

void StandardsStepWidget::onStandardsChanged()
{
}

void StandardsStepWidget::on_changePushButton_clicked()
{
    ManageStandardsDialog dialog(mApplicationWindow, mSettings, this);
    dialog.selectStandard(ui->stdLineEdit->text());
    Dialogs::exec(dialog);
    // The name is taken over whichever way the dialog was closed, as the result of exec is not
    // examined. It must be read while the dialog still exists.
    const QString name = dialog.selectedStandardName();
    showStandardName(name);
    mSettings->setStandardName(name);
}

void StandardsStepWidget::on_lanesLineEdit_editingFinished()
{
    const QString text = StandardLanesString(ui->lanesLineEdit->text()).normalizedText(0);
    // Field and record receive the same normalized text. setText() does not emit editingFinished,
    // so the slot does not call itself.
    ui->lanesLineEdit->setText(text);
    mSettings->setStandardLanes(text);
}

void StandardsStepWidget::on_fitComboBox_currentIndexChanged(int index)
{
    // The combo box index is stored as the method number, so the entries must stay in the order of
    // those numbers.
    mSettings->setInterpolationMethod(index);
}

void StandardsStepWidget::summaryText(const ProtocolSettings& settings, QString& text, bool& switchedOff)
{
    if (!settings.enableMwAnalysis()) {
        text = tr("Disabled");
        switchedOff = true;
        return;
    }
    switchedOff = false;
    const int method = settings.interpolationMethod();
    // A method outside 0 to 3 gets an empty name, so it is not looked up.
    const QString methodName =
        method >= 0 && method <= 3 ? QString::fromStdWString(OstrelNative::mwRegressionName(method)) : QString();
    // Each line fills in its own argument before they are joined, so a "%1" inside a standard's
    // name is not replaced by a later value.
    text = tr("Standard = %1\n").arg(settings.standardName()) + tr("Standard lanes = %1\n").arg(settings.standardLanes())
           + tr("Regression method = %1\n").arg(methodName);
}
