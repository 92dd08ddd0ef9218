/*
 * Builds a small dialog around one line edit and lets OK close it only when the typed name passes
 * three checks in turn: usable as a file name, not the name of a stored standard file, not a
 * built-in name. Each refusal warns and returns, which leaves the dialog open with the text as
 * typed.
 */
#include "toolboxes/RenameDialog.h"

#include "document/StandardsManager.h"
#include "settings/DataFolders.h"
#include "widgets/Dialogs.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

RenameDialog::RenameDialog(const QString& oldName, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags | Qt::WindowTitleHint | Qt::WindowSystemMenuHint)
{
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(tr("Rename Standard"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Enter new name:"), this));
    mLineEdit = new QLineEdit(oldName, this);
    setFileNameValidator(mLineEdit);
    layout->addWidget(mLineEdit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    layout->addWidget(buttons);
    // OK runs the checking accept() below, not QDialog's own, so it cannot close the dialog
    // unchecked.
    connect(buttons, &QDialogButtonBox::accepted, this, &RenameDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &RenameDialog::reject);
}

RenameDialog::~RenameDialog() = default;

// Reads the field as it stands, untrimmed. The field is a child of the dialog, so ask before the
// dialog is destroyed.
QString RenameDialog::newName() const
{
    return mLineEdit->text();
}

void RenameDialog::accept()
{
    const QString name = newName();
    // The name becomes a file name: an empty one, or one the old name carried
    // in from a file unchecked, never reaches the disk.
    if (!isValidFileName(name)) {
        Dialogs::warning(this, tr("Invalid Standard Name"),
                         name.isEmpty() ? tr("Please enter a name for the standard.")
                                        : tr("'%1' cannot be used as a standard name.\nA name may not begin or end "
                                             "with a blank nor hold any of \\ / : * ? \" < > |.")
                                              .arg(name),
                         QMessageBox::Ok);
        return;
    }
    // An unchanged name is refused here too while its file exists; Cancel is the way to keep it.
    if (StandardsManager::standardFileExists(name)) {
        Dialogs::warning(this, tr("Error"),
                         tr("Unable to rename standard '%1'.\n\nThis standard name already exists.").arg(name),
                         QMessageBox::Ok);
        return;
    }
    if (StandardsManager::isBuiltInStandard(name)) {
        Dialogs::warning(this, tr("Invalid Standard Name"), tr("Default standard '%1' already exists.").arg(name),
                         QMessageBox::Ok);
        return;
    }
    // The base version is named explicitly, since a plain accept() would call this method again
    // without end.
    QDialog::accept();
}
