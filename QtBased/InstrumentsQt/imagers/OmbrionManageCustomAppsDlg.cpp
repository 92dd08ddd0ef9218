/*
 * Runs the New, Edit and Delete actions on a hood imager's custom applications. The handlers look
 * the imager up when they are called and do nothing without one. New and Edit run an
 * OmbrionEditCustomAppsDlg and pass the accepted application to the imager, which tells through a
 * flag that its name was taken. Afterwards refresh() comes before selectRow(), so that the row is
 * chosen in the updated list.
 */
#include "imagers/OmbrionManageCustomAppsDlg.h"

#include "ui_AbstractManageCustomAppsDialog.h"

#include "imagers/OmbrionEditCustomAppsDlg.h"
#include "imagers/TolvarImager.h"

#include "protocols/Application.h"
#include "protocols/ApplicationGroup.h"
#include "protocols/ImagerManagerIF.h"
#include "protocols/ImagerSettingsAccessor.h"
#include "widgets/Dialogs.h"

OmbrionManageCustomAppsDlg::OmbrionManageCustomAppsDlg(int imagerType, QWidget* parent, Qt::WindowFlags flags)
    : AbstractManageCustomAppsDialog(imagerType, parent, flags)
{
    setObjectName(QStringLiteral("OmbrionManageCustomAppsDlg"));
    refresh();
    selectRow(0);
}

TolvarImager* OmbrionManageCustomAppsDlg::imager() const
{
    ImagerManagerIF* manager = ImagerManagerIF::instance();
    ImagerSettingsAccessor* accessor = manager ? manager->imagerSettings(imagerType()) : nullptr;
    // Null also when the accessor's imager is of another class, so callers have just one null
    // check to make.
    return accessor ? dynamic_cast<TolvarImager*>(accessor->imager()) : nullptr;
}

ApplicationGroup* OmbrionManageCustomAppsDlg::readApplications() const
{
    TolvarImager* hood = imager();
    return hood ? hood->customApplications() : nullptr;
}

void OmbrionManageCustomAppsDlg::on_newButton_clicked()
{
    TolvarImager* hood = imager();
    if (!hood)
        return;
    OmbrionEditCustomAppsDlg dialog(imagerType(), this);
    if (Dialogs::exec(dialog) != QDialog::Accepted)
        return;
    // Appended to the list as the file holds it now, unless another program
    // gave an application the name meanwhile.
    Application* application = dialog.takeApplication();
    // The name is copied before the application is handed over, so the message below needs nothing
    // from it.
    const QString name = application ? application->name() : QString();
    bool taken = false;
    hood->addCustomApplication(application, &taken);
    if (taken)
        tellNameTaken(name);
    refresh();
    // An added application stands last: with four in the list this selects row 3. An empty or
    // absent group gives -1.
    selectRow(group() ? group()->count() - 1 : -1);
}

void OmbrionManageCustomAppsDlg::on_editButton_clicked()
{
    TolvarImager* hood = imager();
    const int row = selectedApplicationIndex();
    if (!hood || row < 0 || !group() || row >= group()->count())
        return;
    OmbrionEditCustomAppsDlg dialog(imagerType(), this, group()->at(row));
    if (Dialogs::exec(dialog) != QDialog::Accepted)
        return;
    // The application the row shows, as the file holds it now.
    Application* application = dialog.takeApplication();
    const QString name = application ? application->name() : QString();
    bool taken = false;
    // The dialog worked on a copy, so the row's application still has the former name to search
    // by, even if the user typed a new one.
    hood->replaceCustomApplicationNamed(group()->at(row)->name(), application, &taken);
    if (taken)
        tellNameTaken(name);
    refresh();
    selectRow(row);
}

bool OmbrionManageCustomAppsDlg::deleteApplication(int index)
{
    TolvarImager* hood = imager();
    // The index is checked before at() uses it; a bad index or an absent imager gives false.
    return hood && group() && index >= 0 && index < group()->count()
        && hood->deleteCustomApplicationNamed(group()->at(index)->name());
}
