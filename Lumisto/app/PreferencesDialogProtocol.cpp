/*
 * Edits a working copy of the result naming choices and shows the name they give. Clicks on the
 * check boxes pass through takePart() and typed text through the prefix slot, and both then
 * refresh the example. save() hands over the copy together with what the page first showed.
 */
#include "app/PreferencesDialogProtocol.h"

#include "FileManager.h"
#include "settings/Settings.h"
#include "widgets/ApplicationWindow.h"

#include "ui_PreferencesDialogProtocol.h"

#include <QRegularExpression>

PreferencesDialogProtocol::PreferencesDialogProtocol(ApplicationWindow* applicationWindow, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::PreferencesDialogProtocol>()), mApplicationWindow(applicationWindow)
{
    ui->setupUi(this);
}

PreferencesDialogProtocol::~PreferencesDialogProtocol() = default;

void PreferencesDialogProtocol::load(const Settings& settings)
{
    mPreferences.load(settings);
    // Setting the edit's text below runs its slot, which writes to mPreferences, so the widgets
    // are filled from a copy that stays as loaded.
    const ProtocolPrefSettings stored = mPreferences;
    ui->prefixCheckBox->setChecked(stored.addPrefix);
    // The line edit hands back the prefix without the characters it drops.
    ui->prefixLineEdit->setText(stored.namePrefix);
    ui->prefixLineEdit->setEnabled(stored.addPrefix);
    ui->userNameCheckBox->setChecked(stored.addUserName);
    ui->dateCheckBox->setChecked(stored.addDate);
    ui->timeCheckBox->setChecked(stored.addTime);
    // As shown: the prefix without the characters the edit dropped.
    mShown = mPreferences;
    // setText() with an unchanged text sends no signal, and the flags have no part in it, so the
    // example is refreshed here in any case.
    updateExample();
}

void PreferencesDialogProtocol::save(Settings& settings) const
{
    mPreferences.save(settings, &mShown);
}

void PreferencesDialogProtocol::takePart(QCheckBox* box, bool& flag)
{
    // The box has already changed when its click arrives. If only the date was checked and is
    // clicked off, none is left, so it is checked again and its flag stays true. setChecked()
    // sends no clicked(), so the slot does not run again.
    const bool anyChecked = ui->prefixCheckBox->isChecked() || ui->userNameCheckBox->isChecked() ||
                            ui->dateCheckBox->isChecked() || ui->timeCheckBox->isChecked();
    if (!anyChecked)
        box->setChecked(true);
    flag = box->isChecked();
}

void PreferencesDialogProtocol::on_prefixCheckBox_clicked()
{
    takePart(ui->prefixCheckBox, mPreferences.addPrefix);
    ui->prefixLineEdit->setEnabled(mPreferences.addPrefix);
    updateExample();
}

void PreferencesDialogProtocol::on_userNameCheckBox_clicked()
{
    takePart(ui->userNameCheckBox, mPreferences.addUserName);
    updateExample();
}

void PreferencesDialogProtocol::on_dateCheckBox_clicked()
{
    takePart(ui->dateCheckBox, mPreferences.addDate);
    updateExample();
}

void PreferencesDialogProtocol::on_timeCheckBox_clicked()
{
    takePart(ui->timeCheckBox, mPreferences.addTime);
    updateExample();
}

void PreferencesDialogProtocol::on_prefixLineEdit_textChanged()
{
    // Characters a file name cannot hold are dropped as they are typed.
    static const QRegularExpression forbidden(QStringLiteral("[<>:'/\"|?*]"));
    QLineEdit* edit = ui->prefixLineEdit;
    const QString text = edit->text();
    QString cleaned = text;
    cleaned.remove(forbidden);
    if (cleaned != text) {
        // The cursor moves back by the characters dropped before it: in "ab:c" with the cursor at
        // 3, "ab:" becomes "ab" and the cursor goes to 2. It is set last because setText() moves
        // it to the end.
        const int cursor = edit->cursorPosition();
        QString before = text.left(cursor);
        before.remove(forbidden);
        edit->setText(cleaned);
        edit->setCursorPosition(before.size());
        return; // the change above comes back here with the cleaned text
    }
    mPreferences.namePrefix = cleaned;
    updateExample();
}

void PreferencesDialogProtocol::on_prefixLineEdit_editingFinished()
{
    // The prefix may be empty while typing; the replacement reaches mPreferences through the
    // textChanged slot.
    if (ui->prefixLineEdit->text().isEmpty())
        ui->prefixLineEdit->setText(tr("Run"));
}

void PreferencesDialogProtocol::updateExample()
{
    QString name;
    if (mApplicationWindow && mApplicationWindow->fileManager())
        mApplicationWindow->fileManager()->makeResultName(name, false, &mPreferences);
    ui->exampleLabel->setText(name);
}
