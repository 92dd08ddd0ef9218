/*
 * Edits a copy of a document's display settings and pushes the whole copy back to the document
 * after each user action. The constructor fills the controls from the copy mWorking, while
 * mOpening keeps the starting values for Cancel. Each check box made by addCheck() is tied to one
 * bool field, and the combo box and radio buttons write their fields in their own handlers. All of
 * these end in apply(). What the document contains decides which controls are enabled, and the
 * attribute controls also follow their check box.
 */
#include "app/DisplayOptionsDialog.h"

#include "document/ScanDataItem.h"
#include "results/BandAttributes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QVBoxLayout>

// The document must not be null: its settings are read here, although the has... helpers accept
// null. mWorking is copied from mOpening, which relies on mOpening being declared first in the
// class.
DisplayOptionsDialog::DisplayOptionsDialog(ScanDataItem* document, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags | Qt::WindowTitleHint | Qt::WindowSystemMenuHint), mDocument(document),
      mOpening(document->displaySettings()), mWorking(mOpening)
{
    setObjectName(QStringLiteral("DisplayOptionsDialog"));
    setWindowTitle(tr("Display Gel Options"));
    setWindowIcon(QIcon(QStringLiteral(":/commonQt/DisplayOptions.png")));

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto* annotations = new QGroupBox(tr("Annotations"), this);
    auto* annotationsLayout = new QVBoxLayout(annotations);
    mShowAnno = addCheck(QStringLiteral("showAnnoCheckBox"), tr("Show Text and Arrow Annotations"),
                         &DisplaySettings::showAnnotations);
    annotationsLayout->addWidget(mShowAnno);
    layout->addWidget(annotations);

    auto* lanes = new QGroupBox(tr("Lanes And Bands"), this);
    auto* lanesLayout = new QGridLayout(lanes);
    mShowLaneFrame = addCheck(QStringLiteral("showLaneFrameCheckBox"), tr("Show Lane Frame"),
                              &DisplaySettings::showLaneFrame);
    mShowLaneLabels = addCheck(QStringLiteral("showLaneLabelsCheckBox"), tr("Show Lane Labels"),
                               &DisplaySettings::showLaneLabels);
    mShowLanes = addCheck(QStringLiteral("showLanesCheckBox"), tr("Show Lanes"), &DisplaySettings::showLanes);
    mShowMW = addCheck(QStringLiteral("showMWCheckBox"), tr("Show Molecular Weight Legend"),
                       &DisplaySettings::showMWLegend);
    mShowBands = addCheck(QStringLiteral("showBandsCheckBox"), tr("Show Bands"), &DisplaySettings::showBands);
    lanesLayout->addWidget(mShowLaneFrame, 0, 0);
    lanesLayout->addWidget(mShowLaneLabels, 0, 1);
    lanesLayout->addWidget(mShowLanes, 1, 0);
    lanesLayout->addWidget(mShowMW, 1, 1);
    lanesLayout->addWidget(mShowBands, 2, 0);
    layout->addWidget(lanes);

    auto* attributes = new QGroupBox(tr("Band Attributes"), this);
    auto* attributesLayout = new QGridLayout(attributes);
    mShowAttr = addCheck(QStringLiteral("showAttrCheckBox"), tr("Show Band Attributes"),
                         &DisplaySettings::showBandsAttributes);
    // This runs after the handler addCheck() connected, since Qt calls slots in connection order.
    // By then mWorking.showBandsAttributes holds the new state that enableAttributeControls()
    // reads.
    connect(mShowAttr, &QCheckBox::clicked, this, [this](bool) { enableAttributeControls(); });
    mAttrLabel = new QLabel(tr("Attribute:"), this);
    mAttrLabel->setObjectName(QStringLiteral("attrLabel"));
    mAttrCombo = new QComboBox(this);
    mAttrCombo->setObjectName(QStringLiteral("attrComboBox"));
    // One entry per column of the lane-and-band table, in its order: the
    // entry's index is the attribute the lanes draw. Filling it is no choice.
    {
        const QSignalBlocker blocker(mAttrCombo);
        mAttrCombo->addItems(BandAttributes(document->laneAndBandManager()).columnTitles());
        mAttrCombo->setCurrentIndex(mWorking.bandsAttributes);
    }
    mSelectedLane = new QRadioButton(tr("Selected Lane Only"), this);
    mSelectedLane->setObjectName(QStringLiteral("selectedLaneRadioButton"));
    mAllLanes = new QRadioButton(tr("All Lanes"), this);
    mAllLanes->setObjectName(QStringLiteral("allLanesRadioButton"));
    (mWorking.selectedLaneAttr ? mSelectedLane : mAllLanes)->setChecked(true);
    // Both buttons share one handler that reads the selected-lane button, so it does not matter
    // which was clicked. The clicked signal does not fire for the setChecked() call above, so
    // opening the dialog applies nothing.
    for (QRadioButton* radio : {mSelectedLane, mAllLanes}) {
        connect(radio, &QRadioButton::clicked, this, [this] {
            mWorking.selectedLaneAttr = mSelectedLane->isChecked();
            apply();
        });
    }
    connect(mAttrCombo, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
        mWorking.bandsAttributes = index;
        apply();
    });
    attributesLayout->addWidget(mShowAttr, 0, 0, 1, 2);
    attributesLayout->addWidget(mAttrLabel, 1, 0);
    attributesLayout->addWidget(mAttrCombo, 1, 1);
    attributesLayout->addWidget(mSelectedLane, 2, 0);
    attributesLayout->addWidget(mAllLanes, 2, 1);
    layout->addWidget(attributes);

    auto* volumes = new QGroupBox(tr("Volumes"), this);
    auto* volumesLayout = new QHBoxLayout(volumes);
    mShowVol = addCheck(QStringLiteral("showVolCheckBox"), tr("Show Volumes"), &DisplaySettings::showVolumes);
    // mShowVolLabel is created just below. The lambda captures this and reads the member at click
    // time, so the order does no harm.
    connect(mShowVol, &QCheckBox::clicked, this,
            [this](bool checked) { mShowVolLabel->setEnabled(checked && hasVolumes(mDocument)); });
    mShowVolLabel = addCheck(QStringLiteral("showVolLabelCheckBox"), tr("Show Volume Labels"),
                             &DisplaySettings::showVolumesLabel);
    volumesLayout->addWidget(mShowVol);
    volumesLayout->addWidget(mShowVolLabel);
    layout->addWidget(volumes);

    auto* row = new QHBoxLayout();
    auto* showAll = new QPushButton(tr("Show/Hide All"), this);
    showAll->setObjectName(QStringLiteral("showAllButton"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    row->addWidget(showAll);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    row->addWidget(buttons);
    layout->addLayout(row);
    // This connects the on_<object name>_<signal> slots by name. It has to follow the creation of
    // showAllButton and buttonBox, and renaming either object breaks its connection without a
    // compile error.
    QMetaObject::connectSlotsByName(this);

    // Enabling does not touch the check marks: a box for something the document lacks is greyed
    // out but still shows the stored setting.
    const bool laneFrame = hasLaneFrame(mDocument);
    mShowAnno->setEnabled(hasAnnotations(mDocument));
    for (QCheckBox* box : {mShowLaneFrame, mShowLanes, mShowBands, mShowLaneLabels, mShowMW, mShowAttr})
        box->setEnabled(laneFrame);
    enableAttributeControls();
    mShowVol->setEnabled(hasVolumes(mDocument));
    // Volume labels depend on two things, volumes in the document and volumes being shown. The
    // click handler of the Show Volumes box applies the same rule.
    mShowVolLabel->setEnabled(hasVolumes(mDocument) && mWorking.showVolumes);
}

// This and the two helpers below answer false for a null document, which leaves the matching
// controls disabled.
bool DisplayOptionsDialog::hasAnnotations(const ScanDataItem* document)
{
    return document && document->hasAnnotations();
}

bool DisplayOptionsDialog::hasLaneFrame(const ScanDataItem* document)
{
    return document && document->hasLaneFrames();
}

bool DisplayOptionsDialog::hasVolumes(const ScanDataItem* document)
{
    return document && document->hasVolumes();
}

// Creates a check box bound to one bool of the settings through a pointer to member. With
// &DisplaySettings::showVolumes, for example, the box starts from mWorking.showVolumes and a click
// writes back to the same field. The name becomes the object name.
QCheckBox* DisplayOptionsDialog::addCheck(const QString& name, const QString& text, bool DisplaySettings::*field)
{
    auto* box = new QCheckBox(text, this);
    box->setObjectName(name);
    box->setChecked(mWorking.*field);
    // The clicked signal comes from the user and not from setChecked(), so code that sets boxes
    // itself must also update mWorking and call apply().
    connect(box, &QCheckBox::clicked, this, [this, field](bool checked) {
        mWorking.*field = checked;
        apply();
    });
    return box;
}

// Hands over the complete settings, not just the changed field, so mWorking has to be up to date
// before the call.
void DisplayOptionsDialog::apply()
{
    mDocument->setDisplaySettings(mWorking);
}

// The attribute controls need both lane frames in the document and the Show Band Attributes
// setting. The setting is read from mWorking, so callers update that first.
void DisplayOptionsDialog::enableAttributeControls()
{
    const bool enabled = hasLaneFrame(mDocument) && mWorking.showBandsAttributes;
    for (QWidget* widget : std::initializer_list<QWidget*>{mAttrLabel, mAttrCombo, mSelectedLane, mAllLanes})
        widget->setEnabled(enabled);
}

void DisplayOptionsDialog::on_showAllButton_clicked()
{
    // The volume boxes take no part in the decision but do follow its result. With only Show
    // Volumes checked, none of these seven is checked, so state becomes true and everything is
    // switched on. With any one of the seven checked, everything goes off.
    const QList<QCheckBox*> seven{mShowAnno, mShowLaneFrame, mShowLanes, mShowBands, mShowLaneLabels, mShowMW,
                                  mShowAttr};
    bool anyChecked = false;
    for (QCheckBox* box : seven)
        anyChecked = anyChecked || box->isChecked();
    const bool state = !anyChecked;
    for (QCheckBox* box : seven)
        box->setChecked(state);
    mShowVol->setChecked(state);
    mShowVolLabel->setChecked(state);
    // setChecked() does not run the click handlers, so the fields are written here by hand. One
    // apply() at the end then updates the document once instead of once per box.
    mWorking.showAnnotations = mWorking.showLaneFrame = mWorking.showLanes = mWorking.showBands = state;
    mWorking.showLaneLabels = mWorking.showMWLegend = mWorking.showBandsAttributes = state;
    mWorking.showVolumes = mWorking.showVolumesLabel = state;
    enableAttributeControls();
    apply();
}

// Nothing has to be written on OK, because each change already reached the document through
// apply().
void DisplayOptionsDialog::on_buttonBox_accepted()
{
    accept();
}

void DisplayOptionsDialog::on_buttonBox_rejected()
{
    // The document is left alone when the settings end up as they began, even if they changed in
    // between.
    if (mOpening != mWorking)
        mDocument->setDisplaySettings(mOpening);
    reject();
}
