// The protocol step "Gel Imaging" of the Nimbra imager. The imager has a single
// application, so the page edits only the exposure (automatic with an
// intensity choice, or a manual time of at most 10 seconds) and the display of
// the result image.
#pragma once

#include "protocols/ui/ProtocolStepWidget.h"

class DisplayGroupWidget;
class ExposureGroupWidget;

class ImagingNMStepWidget : public ProtocolStepWidget
{
    Q_OBJECT

public:
    // The longest manual exposure of the imager, in seconds.
    static constexpr double kLongestExposure = 10.0;

    ImagingNMStepWidget(ProtocolSettings* settings, int step, QWidget* parent = nullptr,
                        Qt::WindowFlags flags = Qt::WindowFlags());
    ~ImagingNMStepWidget() override;

    QString stepTitle() const override;
    void refreshFromSettings() override;

    ExposureGroupWidget* exposureGroup() const { return mExposure; }
    DisplayGroupWidget* displayGroup() const { return mDisplay; }

    static void summaryText(const ProtocolSettings& settings, QString& text);

private:
    ExposureGroupWidget* mExposure = nullptr;
    DisplayGroupWidget* mDisplay = nullptr;
};
