/*
 * Builds the page from two group widgets that edit one shared protocol record, then brings their
 * controls into line with it. The constructor does nearly all the work; later refreshes touch only
 * the previous exposure, and the summary is put together from the record alone, without a page.
 */
#include "protocols/ui/ImagingNMStepWidget.h"

#include "protocols/ProtocolSettings.h"
#include "protocols/ui/DisplayGroupWidget.h"
#include "protocols/ui/ExposureGroupWidget.h"

#include <QVBoxLayout>

ImagingNMStepWidget::ImagingNMStepWidget(ProtocolSettings* settings, int step, QWidget* parent,
                                         Qt::WindowFlags flags)
    : ProtocolStepWidget(settings, step, parent, flags)
{
    mExposure = new ExposureGroupWidget(this);
    mDisplay = new DisplayGroupWidget(this);
    mExposure->setSettings(mSettings);
    mDisplay->setSettings(mSettings);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mExposure);
    layout->addWidget(mDisplay);
    layout->addStretch(1);

    const int colorPosition = mDisplay->fillColors();
    mExposure->setTimeLimit(kLongestExposure);

    // Modes 0 and 1 are handled here; with another value neither call is made and the group stays
    // as it was built.
    if (mSettings->exposureMode() == 0)
        mExposure->showAutomatic(false);
    else if (mSettings->exposureMode() == 1)
        mExposure->showManual();

    // A protocol written without the intensity choice reads as 2, which this
    // imager does not know: it starts from intense bands.
    if (mSettings->autoExposureMode() == 2)
        mSettings->setAutoExposureMode(0);
    // Filled after the reset above, so a stored 2 has already become 0 in the record.
    mExposure->fillIntensityList();

    mExposure->showExposureTime();
    mDisplay->showSaturation();
    mDisplay->selectColorPosition(colorPosition);
    mExposure->refreshPreviousExposure();
}

ImagingNMStepWidget::~ImagingNMStepWidget() = default;

QString ImagingNMStepWidget::stepTitle() const
{
    return tr("Gel Imaging");
}

void ImagingNMStepWidget::refreshFromSettings()
{
    mExposure->refreshPreviousExposure();
}

void ImagingNMStepWidget::summaryText(const ProtocolSettings& settings, QString& text)
{
    text = ExposureGroupWidget::summaryText(settings, false) + DisplayGroupWidget::summaryText(settings);
}
