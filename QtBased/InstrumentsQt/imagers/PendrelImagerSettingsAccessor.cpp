/*
 * Hands the questions of the settings interface to the one imager given at construction and stores
 * no answers, so each call gets what the imager says at that moment. The imager is held as a plain
 * pointer and is not deleted here. Managing the custom applications is the one task done here,
 * through a modal dialog.
 */
#include "imagers/PendrelImagerSettingsAccessor.h"

#include "imagers/PendrelManageCustomAppsDlg.h"
#include "imagers/PendrelImager.h"

#include "widgets/Dialogs.h"

PendrelImagerSettingsAccessor::PendrelImagerSettingsAccessor(PendrelImager* imager)
    : PendrelSettingsAccessorIF(imager), mPendrelImager(imager)
{
}

PendrelImagerSettingsAccessor::~PendrelImagerSettingsAccessor() = default;

QStringList PendrelImagerSettingsAccessor::applicationGroupNames() const { return PendrelImager::applicationGroupNames(); }

QStringList PendrelImagerSettingsAccessor::applicationNames(int groupIndex, int trayFilter) const
{
    return mPendrelImager->applicationNames(groupIndex, trayFilter);
}

QStringList PendrelImagerSettingsAccessor::customAppNames(int trayFilter) const
{
    return mPendrelImager->customAppNames(trayFilter);
}

QList<int> PendrelImagerSettingsAccessor::calibratedTrays() const { return mPendrelImager->calibratedTrays(); }

Application* PendrelImagerSettingsAccessor::application(int groupIndex, int index, int trayFilter) const
{
    return mPendrelImager->application(groupIndex, index, trayFilter);
}

// Returns -1 when the dialog is cancelled, otherwise the row selected at the end. The dialog gets
// the imager's type and finds the imager by itself.
int PendrelImagerSettingsAccessor::manageCustomApplications(QWidget* parent)
{
    PendrelManageCustomAppsDlg dialog(imager()->imagerType(), parent);
    if (Dialogs::exec(dialog) != QDialog::Accepted)
        return -1;
    return dialog.selectedApplicationIndex();
}
