/*
 * Places the detection page and, on request, the molecular-weight page over one shared copy of the
 * document's settings, so the edits of both collect in one record. The copy is made before the
 * pages because they receive a plain pointer to it. OK and Cancel only set the dialog's result;
 * nothing is written back here.
 */
#include "protocols/ui/AnalysisDialog.h"

#include "document/ScanDataItem.h"
#include "protocols/ui/FeatureStepWidget.h"
#include "protocols/ProtocolSettings.h"
#include "protocols/ui/StandardsStepWidget.h"
#include "widgets/ApplicationWindow.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

AnalysisDialog::AnalysisDialog(ApplicationWindow* applicationWindow, bool withMolecularWeight, DocumentWindow* window,
                               QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags | Qt::WindowTitleHint | Qt::WindowSystemMenuHint), mApplicationWindow(applicationWindow),
      mWindow(window)
{
    // Without an application window, a document or settings of its own, the dialog starts from
    // default settings instead of failing.
    ScanDataItem* document = applicationWindow ? applicationWindow->documentOf(window) : nullptr;
    mSettings = document && document->protocolSettings() ? std::make_unique<ProtocolSettings>(*document->protocolSettings())
                                                         : std::make_unique<ProtocolSettings>();
    setWindowTitle(tr("Auto-Analysis - %1").arg(applicationWindow ? applicationWindow->titleTextOf(window) : QString()));

    auto* layout = new QVBoxLayout(this);
    // The dialog takes the size its pages need and cannot be resized by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto* detection = new QGroupBox(tr("Detection Settings"), this);
    auto* detectionLayout = new QHBoxLayout(detection);
    detectionLayout->setContentsMargins(0, 0, 0, 0);
    mDetection = new FeatureStepWidget(mSettings.get(), -1, detection);
    detectionLayout->addWidget(mDetection);
    layout->addWidget(detection);

    if (withMolecularWeight) {
        mMolecularWeightGroup = new QGroupBox(tr("Molecular Weight Analysis Settings"), this);
        mMolecularWeightGroup->setCheckable(true);
        mMolecularWeightGroup->setChecked(mSettings->enableMwAnalysis());
        // Connected to clicked rather than toggled, so only the user's click writes the flag; a
        // setChecked call from code leaves the settings alone. Unchecking the group also disables
        // the standards page inside it.
        connect(mMolecularWeightGroup, &QGroupBox::clicked, this, &AnalysisDialog::onMWEnabled);
        auto* mwLayout = new QHBoxLayout(mMolecularWeightGroup);
        mwLayout->setContentsMargins(0, 0, 0, 0);
        mStandards = new StandardsStepWidget(applicationWindow, mSettings.get(), -1, mMolecularWeightGroup);
        mwLayout->addWidget(mStandards);
        layout->addWidget(mMolecularWeightGroup);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Defined here, where ProtocolSettings is a complete type, as the unique_ptr needs. The settings
// are destroyed before the child pages, which the base class deletes afterwards, so the pages must
// not use them in their destructors.
AnalysisDialog::~AnalysisDialog() = default;

void AnalysisDialog::onMWEnabled(bool on)
{
    // Only the flag changes; the values on the standards page are kept while the analysis is off.
    mSettings->setEnableMwAnalysis(on);
}
