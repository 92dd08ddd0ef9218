/*
 * Checks a new name at every change of the input field and enables OK to match. The constructor
 * stores the names in use, and the text is kept only when the button box reports acceptance.
 */
#include "harness/NewStringDialog.h"

#include "ui_NewStringDialog.h"

#include <QPixmap>
#include <QPushButton>

NewStringDialog::NewStringDialog(const QString& kind, const QStringList& namesInUse, QWidget* parent,
                                 Qt::WindowFlags flags)
    : QDialog(parent, flags), ui(std::make_unique<Ui::NewStringDialog>()), mKind(kind), mNamesInUse(namesInUse)
{
    ui->setupUi(this);
    ui->instructionLabel->setText(QStringLiteral("New ") + mKind);
    // The field starts empty and has sent no change yet, so the invalid state is set by hand.
    setValid(false, okButton());
}

NewStringDialog::~NewStringDialog() = default;

QPushButton* NewStringDialog::okButton() const
{
    for (QAbstractButton* button : ui->buttonBox->buttons()) {
        // Found by role, so the button's label does not matter; without such a button setValid
        // skips the enabling.
        if (ui->buttonBox->buttonRole(button) == QDialogButtonBox::AcceptRole)
            return qobject_cast<QPushButton*>(button);
    }
    return nullptr;
}

void NewStringDialog::on_input_textChanged(const QString& text)
{
    // With "Control" in use, "control" is refused. Spaces are not trimmed, so "Control " passes.
    const bool valid = !text.isEmpty() && !mNamesInUse.contains(text, Qt::CaseInsensitive);
    setValid(valid, okButton());
}

void NewStringDialog::setValid(bool valid, QPushButton* button)
{
    QFont font = ui->input->font();
    font.setWeight(valid ? QFont::Normal : QFont::Bold);
    ui->input->setFont(font);
    ui->validIndicator->setPixmap(QPixmap(valid ? QStringLiteral(":/commonQt/ImagerReadyIcon.png")
                                                : QStringLiteral(":/commonQt/ImagerErrorIcon.png")));
    if (button)
        button->setEnabled(valid);
}

void NewStringDialog::on_buttonBox_accepted()
{
    mText = ui->input->text();
}
