/*
 * Loads the stored report options into a form, keeps dependent controls enabled or disabled as the
 * user clicks, and stores the options on OK. The constructor loads the options, fills the controls
 * and then takes a snapshot of them with formSettings(). accept() reads the controls through the
 * same function and passes the result and the snapshot to the save. In between, the slots change
 * widgets only, so the loaded settings stay untouched until accept().
 */
#include "output/ReportSettingsDlg.h"

#include "document/ScanDataItem.h"
#include "document/StandardLanesString.h"
#include "protocols/ProtocolSettings.h"
#include "results/DisplayNotDisplayWidget.h"
#include "settings/FKSettings.h"
#include "widgets/UnsavedSettings.h"

#include "ui_ReportSettingsDialog.h"

namespace {

// Order and duplicates are kept; an entry that is not a number becomes 0, as QVariant::toInt()
// gives it.
QList<int> columnIds(const QVariantList& ids)
{
    QList<int> columns;
    for (const QVariant& id : ids)
        columns.append(id.toInt());
    return columns;
}

// The inverse of columnIds(): ids 2, 5 become two int variants in that order, ready for the
// settings.
QVariantList variantIds(const QList<int>& ids)
{
    QVariantList list;
    for (int id : ids)
        list.append(id);
    return list;
}

// The column chooser's kinds.
const int kBandColumns = 0;
const int kVolumeColumns = 1;

} // namespace

ReportSettingsDlg::ReportSettingsDlg(bool editTitle, ProtocolSettings* protocol, ScanDataItem* document,
                                     QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags | Qt::WindowSystemMenuHint | Qt::WindowTitleHint)
    , mEditTitle(editTitle)
    , mProtocol(protocol)
    , mDocument(document)
    , mUi(std::make_unique<Ui::ReportSettingsDialog>())
{
    setWindowIcon(QIcon(QStringLiteral(":/commonQt/DisplayOptions.png")));
    mSettings.load(FKSettings());
    // Creates the controls and connects the on_<control>_<signal> slots by name, so a control and
    // its slot must be renamed together. From here on, setChecked() in fillForm() can fire the
    // toggled slots, but not the clicked ones.
    mUi->setupUi(this);
    fillForm();
    // Read back from the controls rather than copied from the loaded settings, because the round
    // trip can change a value's form: a column id stored as text returns as an int and would
    // otherwise look like a user's change.
    mShown = formSettings();
}

// Defined here because the unique_ptr needs the complete Ui type to delete it, and the header only
// declares that type.
ReportSettingsDlg::~ReportSettingsDlg() = default;

void ReportSettingsDlg::fillForm()
{
    if (mEditTitle && mProtocol) {
        mUi->editReportTitle->setText(mProtocol->reportTitle());
    } else {
        mUi->editReportTitle->hide();
        mUi->reportTitleLabel->hide();
    }

    mUi->gelImageCheckBox->setChecked(mSettings.showGelImage);
    mUi->lanesAndBandsCheckBox->setChecked(mSettings.showLanesBands);
    mUi->annotationsCheckBox->setChecked(mSettings.showAnnotations);
    mUi->volumesCheckBox->setChecked(mSettings.showVolumes);
    mUi->acquisitionInfoCheck->setChecked(mSettings.showAcquisitionInfo);
    mUi->imageInfoCheck->setChecked(mSettings.showImageInfo);
    mUi->notesCheckBox->setChecked(mSettings.showNotes);
    mUi->analysisSettingsCheck->setChecked(mSettings.showAnalysisSettings);
    mUi->analysisTableCheck->setChecked(mSettings.showAnalysisTable);
    mUi->allLanesRadio->setChecked(mSettings.showAllLaneTables);
    mUi->rangeLanesRadio->setChecked(!mSettings.showAllLaneTables);
    mUi->rangeLanesEdit->setText(mSettings.laneTables);
    mUi->laneProfileCheck->setChecked(mSettings.showLaneProfile);
    mUi->lanePerPageCheck->setChecked(mSettings.showOneLanePerPage);
    mUi->volumeTableCheckBox->setChecked(mSettings.showVolumeTable);

    updateOverlayChecks(mSettings.showGelImage);

    // No document counts as having everything, so the preferences leave these options open.
    const bool hasLanes = !mDocument || mDocument->hasLaneFrames();
    const bool hasVolumes = !mDocument || mDocument->hasVolumes();
    mUi->notesCheckBox->setEnabled(!mDocument || !mDocument->description().isEmpty());
    mUi->analysisSettingsCheck->setEnabled(hasLanes);
    mUi->analysisTableCheck->setEnabled(hasLanes);

    // The dependents need both the tick and lanes. With the option stored as on and a document
    // without lanes, the box stays ticked but disabled, and so are its dependents; the stored
    // choice is not lost.
    const bool table = mUi->analysisTableCheck->isChecked() && hasLanes;
    for (QWidget* widget : {static_cast<QWidget*>(mUi->laneProfileCheck), static_cast<QWidget*>(mUi->lanePerPageCheck),
                            static_cast<QWidget*>(mUi->allLanesRadio), static_cast<QWidget*>(mUi->rangeLanesRadio),
                            static_cast<QWidget*>(mUi->molecularWeightDnDWidget)})
        widget->setEnabled(table);
    // Must follow the radio buttons' setChecked() calls above, whose toggled slots may already
    // have enabled this edit.
    mUi->rangeLanesEdit->setEnabled(table && !mSettings.showAllLaneTables);

    const LaneAndBandManager* manager = mDocument ? mDocument->laneAndBandManager() : nullptr;
    mUi->molecularWeightDnDWidget->setup(kBandColumns, manager, columnIds(mSettings.notShownBandColumns));
    mUi->volumeDnDWidget->setup(kVolumeColumns, manager, columnIds(mSettings.notShownVolumeColumns));

    mUi->volumeTableCheckBox->setEnabled(hasVolumes);
    mUi->volumeDnDWidget->setEnabled(mUi->volumeTableCheckBox->isChecked() && hasVolumes);

    mUi->reportSettingsTabWidget->setCurrentIndex(0);
}

void ReportSettingsDlg::updateOverlayChecks(bool gelImage)
{
    // Only the enabled state changes, so ticks survive switching the gel image off and on again.
    mUi->lanesAndBandsCheckBox->setEnabled(gelImage && (!mDocument || mDocument->hasLaneFrames()));
    mUi->annotationsCheckBox->setEnabled(gelImage && (!mDocument || mDocument->hasAnnotations()));
    mUi->volumesCheckBox->setEnabled(gelImage && (!mDocument || mDocument->hasVolumes()));
}

void ReportSettingsDlg::on_gelImageCheckBox_clicked(bool checked)
{
    updateOverlayChecks(checked);
}

void ReportSettingsDlg::on_analysisTableCheck_clicked(bool checked)
{
    // The lane edit follows the group here whichever radio button is chosen.
    for (QWidget* widget : {static_cast<QWidget*>(mUi->allLanesRadio), static_cast<QWidget*>(mUi->rangeLanesRadio),
                            static_cast<QWidget*>(mUi->rangeLanesEdit), static_cast<QWidget*>(mUi->laneProfileCheck),
                            static_cast<QWidget*>(mUi->lanePerPageCheck),
                            static_cast<QWidget*>(mUi->molecularWeightDnDWidget)})
        widget->setEnabled(checked);
}

void ReportSettingsDlg::on_allLanesRadio_toggled(bool checked)
{
    // Reacts only to being switched on; the other radio button's slot handles the opposite case,
    // so the order of the two signals does not matter.
    if (checked)
        mUi->rangeLanesEdit->setEnabled(false);
}

void ReportSettingsDlg::on_rangeLanesRadio_toggled(bool checked)
{
    if (checked)
        mUi->rangeLanesEdit->setEnabled(true);
}

void ReportSettingsDlg::on_rangeLanesEdit_editingFinished()
{
    // An entry that normalizes to nothing is replaced by the translated word "first", so finishing
    // the edit never leaves the field blank.
    QString text = StandardLanesString(mUi->rangeLanesEdit->text()).normalizedText(0);
    if (text.isEmpty())
        text = tr("first");
    mUi->rangeLanesEdit->setText(text);
}

void ReportSettingsDlg::on_volumeTableCheckBox_clicked(bool checked)
{
    mUi->volumeDnDWidget->setEnabled(checked);
}

ReportSettings ReportSettingsDlg::formSettings() const
{
    // Starting from the loaded settings keeps the value of any field that has no control here.
    ReportSettings settings = mSettings;
    // Disabled controls count as they stand.
    settings.showGelImage = mUi->gelImageCheckBox->isChecked();
    settings.showLanesBands = mUi->lanesAndBandsCheckBox->isChecked();
    settings.showAnnotations = mUi->annotationsCheckBox->isChecked();
    settings.showVolumes = mUi->volumesCheckBox->isChecked();
    settings.showAcquisitionInfo = mUi->acquisitionInfoCheck->isChecked();
    settings.showImageInfo = mUi->imageInfoCheck->isChecked();
    settings.showNotes = mUi->notesCheckBox->isChecked();
    settings.showAnalysisSettings = mUi->analysisSettingsCheck->isChecked();
    settings.showAnalysisTable = mUi->analysisTableCheck->isChecked();
    settings.showAllLaneTables = mUi->allLanesRadio->isChecked();
    settings.laneTables = mUi->rangeLanesEdit->text();
    settings.showLaneProfile = mUi->laneProfileCheck->isChecked();
    settings.showOneLanePerPage = mUi->lanePerPageCheck->isChecked();
    settings.notShownBandColumns = variantIds(mUi->molecularWeightDnDWidget->notDisplayedIds());
    settings.showVolumeTable = mUi->volumeTableCheckBox->isChecked();
    settings.notShownVolumeColumns = variantIds(mUi->volumeDnDWidget->notDisplayedIds());

    return settings;
}

void ReportSettingsDlg::accept()
{
    // The same condition as in fillForm(), so a hidden title field is never written to the
    // protocol. The title goes to the protocol, not into the settings store.
    if (mEditTitle && mProtocol)
        mProtocol->setReportTitle(mUi->editReportTitle->text());

    mSettings = formSettings();
    FKSettings store;
    mSettings.save(store, &mShown);
    commitUserChange(store, this, tr("The report settings"));
    QDialog::accept();
}
