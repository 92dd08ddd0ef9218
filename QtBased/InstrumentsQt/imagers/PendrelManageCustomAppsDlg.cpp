/*
 * Lets the user add, edit and delete the tray imager's custom applications. The list shown is a
 * copy read through the imager; a new or edited application goes to the imager, and the list is
 * then read again, so the rows follow the file. Edits and deletions name the application instead
 * of passing its row, since the file may have changed while the dialog was open.
 */
#include "imagers/PendrelManageCustomAppsDlg.h"

#include "ui_AbstractManageCustomAppsDialog.h"

#include "imagers/PendrelEditCustomAppsDlg.h"
#include "imagers/PendrelImager.h"

#include "protocols/Application.h"
#include "protocols/ApplicationGroup.h"
#include "protocols/ImagerManagerIF.h"
#include "protocols/ImagerSettingsAccessor.h"
#include "widgets/Dialogs.h"

PendrelManageCustomAppsDlg::PendrelManageCustomAppsDlg(int imagerType, QWidget* parent, Qt::WindowFlags flags)
    : AbstractManageCustomAppsDialog(imagerType, parent, flags)
{
    setObjectName(QStringLiteral("PendrelManageCustomAppsDlg"));
    refresh();
    selectRow(0);
}

// Looked up at each use instead of being kept, so callers must expect null: there may be no
// manager, no settings for this type, or an imager of another kind.
PendrelImager* PendrelManageCustomAppsDlg::imager() const
{
    ImagerManagerIF* manager = ImagerManagerIF::instance();
    ImagerSettingsAccessor* accessor = manager ? manager->imagerSettings(imagerType()) : nullptr;
    return accessor ? dynamic_cast<PendrelImager*>(accessor->imager()) : nullptr;
}

ApplicationGroup* PendrelManageCustomAppsDlg::readApplications() const
{
    PendrelImager* pendrel = imager();
    return pendrel ? pendrel->customApps() : nullptr;
}

void PendrelManageCustomAppsDlg::on_newButton_clicked()
{
    PendrelImager* pendrel = imager();
    if (!pendrel)
        return;
    PendrelEditCustomAppsDlg dialog(imagerType(), this);
    if (Dialogs::exec(dialog) != QDialog::Accepted)
        return;
    // Appended to the list as the file holds it now, unless another program
    // gave an application the name meanwhile.
    Application* application = dialog.takeApplication();
    // Taken before the application is handed over, because the pointer is not used after that
    // call.
    const QString name = application ? application->name() : QString();
    bool taken = false;
    pendrel->addCustomApp(application, &taken);
    if (taken)
        tellNameTaken(name);
    refresh();
    // A new application goes to the end of the list, so the last row is selected; with no list at
    // all, -1 selects none.
    selectRow(group() ? group()->count() - 1 : -1);
}

void PendrelManageCustomAppsDlg::on_editButton_clicked()
{
    PendrelImager* pendrel = imager();
    const int row = selectedApplicationIndex();
    if (!pendrel || row < 0 || !group() || row >= group()->count())
        return;
    PendrelEditCustomAppsDlg dialog(imagerType(), this, group()->at(row));
    if (Dialogs::exec(dialog) != QDialog::Accepted)
        return;
    // The application the row shows, as the file holds it now.
    Application* application = dialog.takeApplication();
    const QString name = application ? application->name() : QString();
    bool taken = false;
    // The old name comes from the list as shown and must be read before refresh() replaces that
    // list. The new name may differ from it.
    pendrel->replaceCustomAppNamed(group()->at(row)->name(), application, &taken);
    if (taken)
        tellNameTaken(name);
    refresh();
    selectRow(row);
}

bool PendrelManageCustomAppsDlg::deleteApplication(int index)
{
    PendrelImager* pendrel = imager();
    return pendrel && group() && index >= 0 && index < group()->count()
        && pendrel->deleteCustomAppNamed(group()->at(index)->name());
}
