/*
 * Answers questions about one hood imager's applications and filters and passes on requests for
 * its field size, white light and continuation. Almost every method goes straight to the imager
 * given to the constructor, which is used without a null check and so must exist as long as the
 * accessor is in use. Built-in applications are looked up in a group made for the call, custom
 * ones through the imager, which reads their file. For the field size and the light, the imager's
 * own exceptions end here as a warning to the user.
 */
#include "imagers/TolvarImagerSettingsAccessor.h"

#include "imagers/OmbrionManageCustomAppsDlg.h"
#include "imagers/TolvarImager.h"

#include "protocols/Application.h"
#include "protocols/ApplicationGroup.h"
#include "settings/ProductName.h"
#include "system/Exception.h"
#include "widgets/ApplicationWindow.h"
#include "widgets/Dialogs.h"

#include <memory>

TolvarImagerSettingsAccessor::TolvarImagerSettingsAccessor(TolvarImager* imager)
    : TolvarSettingsAccessorIF(imager), mTolvar(imager)
{
}

QStringList TolvarImagerSettingsAccessor::applicationGroupNames() const
{
    return TolvarImager::applicationGroupNames();
}

// An unknown group gives an empty list. Unlike the imager's method of the same name, this one lets
// exceptions through to the caller.
QStringList TolvarImagerSettingsAccessor::applicationNames(int groupIndex) const
{
    QStringList names;
    const std::unique_ptr<ApplicationGroup> group = mTolvar->builtInApplications(groupIndex);
    if (!group)
        return names;
    for (int i = 0; i < group->count(); ++i)
        names << group->at(i)->name();
    return names;
}

QStringList TolvarImagerSettingsAccessor::customApplicationNames() const
{
    return mTolvar->customApplicationNames();
}

Application* TolvarImagerSettingsAccessor::application(int groupIndex, int index) const
{
    // Group -1 stands for the custom list, as in the imager's own lookup.
    if (groupIndex == -1)
        return mTolvar->customApplication(index);
    const std::unique_ptr<ApplicationGroup> group = mTolvar->builtInApplications(groupIndex);
    if (!group || index < 0 || index >= group->count())
        return nullptr;
    // The group is destroyed on return, so the caller gets a copy and has to delete it.
    return group->at(index)->clone();
}

// Gives -1 when the dialog is closed without accepting; otherwise the index selected in it.
int TolvarImagerSettingsAccessor::manageCustomApplications(QWidget* parent)
{
    OmbrionManageCustomAppsDlg dialog(imager()->imagerType(), parent);
    if (Dialogs::exec(dialog) != QDialog::Accepted)
        return -1;
    return dialog.selectedApplicationIndex();
}

bool TolvarImagerSettingsAccessor::useWhiteTrans() const
{
    return mTolvar->useWhiteTrans();
}

// Filter 0 needs no slider place and gives 0, and a filter in neither place gives -1. With filters
// 4 and 2 installed, 2 gives 2 and 3 gives -1. If both places hold the same filter, the first one
// wins.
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

void TolvarImagerSettingsAccessor::setFieldSize(float width, const Application* application)
{
    try {
        mTolvar->setFieldSize(width, application);
    } catch (const OstrelNative::Exception& error) {
        Dialogs::warning(theApplicationWindow, productName(), error.message());
    }
}

// Only sets a flag in the imager and returns at once.
void TolvarImagerSettingsAccessor::requestContinue()
{
    mTolvar->setContinueRequested(true);
}

void TolvarImagerSettingsAccessor::setWhiteLightOn(bool on)
{
    try {
        if (on)
            mTolvar->setLightSource(3, false);
        else
            mTolvar->switchLightsOff(false);
    } catch (const OstrelNative::Exception& error) {
        Dialogs::warning(theApplicationWindow, productName(), error.message());
    }
}
