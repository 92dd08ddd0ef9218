#include "imagers/TolvarImagerSettingsAccessor.h"

#include "imagers/OmbrionManageCustomAppsDlg.h"
#include "imagers/TolvarImager.h"

#include "widgets/Dialogs.h"

TolvarImagerSettingsAccessor::TolvarImagerSettingsAccessor(TolvarImager* imager)
    : ImagerSettingsAccessor(imager), mTolvar(imager)
{
}

int TolvarImagerSettingsAccessor::filterPosition(int filter) const
{
    if (filter == 0)
        return 0;
    if (filter == mTolvar->filter1())
        return 1;
    if (filter == mTolvar->filter2())
        return 2;
    return -1;
}

int TolvarImagerSettingsAccessor::manageCustomApplications(QWidget* parent)
{
    OmbrionManageCustomAppsDlg dialog(imager()->imagerType(), parent);
    if (Dialogs::exec(dialog) != QDialog::Accepted)
        return -1;
    return dialog.selectedApplicationIndex();
}
