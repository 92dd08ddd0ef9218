/*
 * Edits the imager's accessory options and filter choice in place: the handlers write to the
 * imager at once, and nothing here touches a file. initializePage copies the imager's state into
 * the controls and does nothing until an imager is set. A newly ticked accessory first passes
 * calibrateBeforeSwitchingOn, which in the setup dialog may run a calibration wizard and can
 * refuse the tick; only then does the handler clear a conflicting white accessory and set the
 * option. Unticking skips that check.
 */
#include "wizards/HardwarePage.h"

#include "ui_HardwarePage.h"

#include "wizards/HardwareWhatsThisDialog.h"
#include "wizards/InstrumentSetupDialog.h"
#include "wizards/InstrumentSetupWizard.h"

#include "imagers/TolvarImager.h"

#include "protocols/Application.h"
#include "protocols/ImagerManagerIF.h"
#include "settings/ProductName.h"
#include "widgets/Dialogs.h"

#include <QCursor>
#include <QSignalBlocker>

HardwarePage::HardwarePage(QWidget* parent)
    : InstrumentSetupPage(parent)
    , mUi(std::make_unique<Ui::HardwarePage>())
{
    // Decided from the constructor's argument and remembered, because the setup dialog later moves
    // the page into its scrolling contents, after which the parent is no longer the dialog.
    mInSetupDialog = dynamic_cast<InstrumentSetupDialog*>(parent) != nullptr;
    mUi->setupUi(this);
    setMinimumHeight(330);
}

HardwarePage::~HardwarePage() = default;

void HardwarePage::trimForDialog()
{
    layout()->setContentsMargins(0, 0, 0, 0);
    mUi->introLabel->hide();
    mUi->verticalSpacer->changeSize(0, 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
    setMinimumHeight(0);
}

void HardwarePage::initializePage()
{
    if (!mImager)
        return;
    // setChecked does not emit clicked, so filling the boxes runs none of the click handlers and
    // starts no calibration.
    mUi->whiteConversionCheckBox->setChecked(mImager->useWhiteConversion());
    mUi->whiteTransCheckBox->setChecked(mImager->useWhiteTrans());
    mUi->blueCheckBox->setChecked(mImager->useBlueConversion());

    {
        // Filling the list must never change the option.
        const QSignalBlocker blocker(mUi->filter2ComboBox);
        // The first item added to an empty combo box becomes current and emits
        // currentIndexChanged; unblocked, that would write the first choice to the imager before
        // its own filter is looked up below.
        mUi->filter2ComboBox->clear();
        for (int id : TolvarImager::filter2Choices())
            mUi->filter2ComboBox->addItem(QString::fromStdString(OmbrionApplication::filterName(id)), id);
        const int index = mUi->filter2ComboBox->findData(mImager->filter2());
        // findData returns -1 for a filter that is not among the choices. The list then shows its
        // first entry while the imager keeps its own filter, until the user picks another.
        mUi->filter2ComboBox->setCurrentIndex(index >= 0 ? index : 0);
    }

    setTitle(tr("%1 Hardware Setup").arg(ImagerManagerIF::imagerTypeName(mImager->imagerType())));
}

bool HardwarePage::calibrateBeforeSwitchingOn(QCheckBox* box, bool focusValid,
                                              const std::function<void(bool)>& setOption, const QList<int>& pages)
{
    // True here lets the caller go on without a question: in the calibration wizard, on a
    // simulated imager, with no lens calibration to invalidate, or when the accessory's focus is
    // already valid.
    if (!mInSetupDialog || mImager->isSimulated() || !mImager->lens() || focusValid)
        return true;
    const QMessageBox::StandardButton answer = Dialogs::warning(this, productName(),
                                                                tr("This will make the focus calibration invalid. You "
                                                                   "must do a focus calibration before "
                                                                   "continuing."),
                                                                QMessageBox::Ok | QMessageBox::Cancel);
    if (answer == QMessageBox::Ok) {
        // Nothing the calibration changes may reach the imager's listeners
        // until the final setting below announces the outcome.
        const bool wasBlocked = mImager->blockSignals(true);
        // The option is on only while the wizard runs, so that the pages calibrate with the
        // accessory in use. Both the normal and the exceptional path switch it off again; the
        // caller makes the final setting after signals are restored.
        try {
            setOption(true);
            InstrumentSetupWizard wizard(mImager, this);
            wizard.setPages(pages, true);
            Dialogs::exec(wizard);
            setOption(false);
        } catch (...) {
            setOption(false);
        }
        // Puts back the earlier state instead of plain false, so a block that was already in force
        // stays.
        mImager->blockSignals(wasBlocked);
    }
    if (mImager->isSimulated() || !mImager->extraFocusCalibrated()) {
        box->setChecked(false);
        return false;
    }
    return true;
}

void HardwarePage::on_whiteConversionCheckBox_clicked(bool checked)
{
    if (!mImager)
        return;
    // The transilluminator goes before the screen when the offset calibration
    // picks its accessory, so it stands aside while the screen is calibrated
    // and comes back if the screen is not taken.
    const bool transWasOn = mImager->useWhiteTrans();
    // With the transilluminator on at the start, setScreen(true) gives screen on and
    // transilluminator off, and setScreen(false) gives screen off and transilluminator on again.
    // The old state has to be read before the first call, which overwrites it.
    const auto setScreen = [this, transWasOn](bool on) {
        mImager->setUseWhiteConversion(on);
        mImager->setUseWhiteTrans(on ? false : transWasOn);
    };
    if (checked &&
        !calibrateBeforeSwitchingOn(mUi->whiteConversionCheckBox, mImager->extraFocusCalibrated(), setScreen,
                                    {InstrumentSetupWizard::LensOffsetPage, InstrumentSetupWizard::FlatWhitePage}))
        return;
    if (checked) {
        // The two white accessories exclude each other.
        mImager->setUseWhiteTrans(false);
        // The other box is changed by setChecked, which does not emit clicked, so its handler does
        // not run; that is why the imager's option is cleared separately.
        mUi->whiteTransCheckBox->setChecked(false);
    }
    mImager->setUseWhiteConversion(checked);
}

void HardwarePage::on_whiteTransCheckBox_clicked(bool checked)
{
    if (!mImager)
        return;
    if (checked && !calibrateBeforeSwitchingOn(mUi->whiteTransCheckBox, mImager->extraFocusCalibrated(),
                                               [this](bool on) { mImager->setUseWhiteTrans(on); },
                                               {InstrumentSetupWizard::LensOffsetPage}))
        return;
    if (checked) {
        mImager->setUseWhiteConversion(false);
        mUi->whiteConversionCheckBox->setChecked(false);
    }
    mImager->setUseWhiteTrans(checked);
}

void HardwarePage::on_blueCheckBox_clicked(bool checked)
{
    if (!mImager)
        return;
    if (checked && !calibrateBeforeSwitchingOn(mUi->blueCheckBox, mImager->blueFocusCalibrated(),
                                               [this](bool on) { mImager->setUseBlueConversion(on); },
                                               {InstrumentSetupWizard::LensOffsetPage}))
        return;
    // The blue screen excludes neither white accessory.
    mImager->setUseBlueConversion(checked);
}

void HardwarePage::on_filter2ComboBox_currentIndexChanged(int index)
{
    // A combo box reports index -1 when it has no current item, and there is no filter to store
    // then.
    if (!mImager || index < 0)
        return;
    // The row's data is the filter id stored by initializePage; the row number itself is not an
    // id.
    mImager->setFilter2(mUi->filter2ComboBox->itemData(index).toInt());
}

void HardwarePage::showWhatsThis(int kind)
{
    HardwareWhatsThisDialog tip(kind, this);
    tip.placeAt(QCursor::pos());
    Dialogs::exec(tip);
}

void HardwarePage::on_whiteConvToolButton_clicked()
{
    showWhatsThis(HardwareWhatsThisDialog::WhiteConversionScreen);
}

void HardwarePage::on_whiteTransToolButton_clicked()
{
    showWhatsThis(HardwareWhatsThisDialog::WhiteTransilluminator);
}

void HardwarePage::on_blueToolButton_clicked()
{
    showWhatsThis(HardwareWhatsThisDialog::BlueConversionScreen);
}

void HardwarePage::on_filterToolButton_clicked()
{
    showWhatsThis(HardwareWhatsThisDialog::OptionalFilters);
}
