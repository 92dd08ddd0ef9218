/*
 * Runs one band detection for each click on Detect, with a private copy of the document's settings
 * that the detection page edits. onDetect takes the lane from the selector, passes the copy to the
 * document's lane and band controller and then carries the detection values back to the document.
 * Settings changed after the last detection stay in the copy and are lost on closing.
 */
#include "protocols/ui/BandDetectionDialog.h"

#include "controllers/LaneAndBandController.h"
#include "document/ScanDataItem.h"
#include "protocols/ui/FeatureStepWidget.h"
#include "protocols/ProtocolSettings.h"
#include "toolboxes/LaneSelectorWidget.h"
#include "widgets/ProgressDialog.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

// The document must not be null and must have protocol settings, as both are dereferenced before
// the body runs. It is not owned and must outlive the dialog.
BandDetectionDialog::BandDetectionDialog(ScanDataItem* document, int32_t frameId, QWidget* parent,
                                         Qt::WindowFlags flags)
    : QDialog(parent, flags | Qt::WindowTitleHint | Qt::WindowSystemMenuHint), mDocument(document), mFrameId(frameId),
      mSettings(std::make_unique<ProtocolSettings>(*document->protocolSettings()))
{
    setWindowTitle(tr("Band Detection - %1").arg(document->name()));
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto* box = new QGroupBox(tr("Detection Settings"), this);
    auto* boxLayout = new QHBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    mStep = new FeatureStepWidget(mSettings.get(), -1, box);
    boxLayout->addWidget(mStep);
    layout->addWidget(box);

    mLaneSelector = new LaneSelectorWidget(document, frameId, this);
    layout->addWidget(mLaneSelector);

    auto* row = new QHBoxLayout;
    row->addItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    mDetectButton = new QPushButton(tr("Detect"), this);
    mCloseButton = new QPushButton(tr("Close"), this);
    row->addWidget(mDetectButton);
    row->addWidget(mCloseButton);
    layout->addLayout(row);

    connect(mDetectButton, &QPushButton::clicked, this, &BandDetectionDialog::onDetect);
    connect(mCloseButton, &QPushButton::clicked, this, &QDialog::accept);
}

BandDetectionDialog::~BandDetectionDialog() = default;

void BandDetectionDialog::onDetect()
{
    // A lane id of -1 stands for all lanes.
    const int32_t laneId = mLaneSelector->isAllLanes() ? -1 : mLaneSelector->selectedLaneId();
    // Molecular weights are the molecular-weight tools' business, not this detection's.
    mSettings->setEnableMwAnalysis(false);
    {
        // The block ends the progress dialog's life before the settings are written back.
        ProgressDialog progress(this);
        progress.setText(tr("Detecting Bands...").toStdWString());
        progress.start();
        mDocument->laneAndBandController()->detectBands(*mSettings, mFrameId, laneId, &progress);
        progress.finish();
    }
    // Copied value by value, not as a whole record: the working copy has molecular-weight analysis
    // switched off for this detection, and a full copy would switch it off in the document too.
    // Edits reach the document only here, after a detection, never while the user is still
    // choosing.
    ProtocolSettings* own = mDocument->protocolSettings();
    own->setEnableDetection(true);
    own->setBandDetectionMode(mSettings->bandDetectionMode());
    own->setBandSensitivity(mSettings->bandSensitivity());
}
