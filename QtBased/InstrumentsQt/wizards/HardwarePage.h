// The optional illumination accessories of a hood imager and the emission
// filter in the second slider position. In the calibration wizard the page
// only records the options; embedded in the setup dialog, switching on an
// accessory whose focus offset is not calibrated first runs that
// calibration in a wizard of its own, and the accessory stays off unless
// the calibration succeeds.
#pragma once

#include "wizards/InstrumentSetupPage.h"

#include <QList>

#include <functional>
#include <memory>

class QCheckBox;

namespace Ui
{
class HardwarePage;
}

class HardwarePage : public InstrumentSetupPage
{
    Q_OBJECT

public:
    explicit HardwarePage(QWidget* parent = nullptr);
    ~HardwarePage() override;

    bool inSetupDialog() const { return mInSetupDialog; }
    // The setup dialog shows the page without its introduction and margins.
    void trimForDialog();

    void initializePage() override;

private slots:
    void on_whiteConversionCheckBox_clicked(bool checked);
    void on_whiteTransCheckBox_clicked(bool checked);
    void on_blueCheckBox_clicked(bool checked);
    void on_filter2ComboBox_currentIndexChanged(int index);
    void on_whiteConvToolButton_clicked();
    void on_whiteTransToolButton_clicked();
    void on_blueToolButton_clicked();
    void on_filterToolButton_clicked();

private:
    // In the setup dialog, before a real, focus-calibrated hood takes an
    // accessory whose focus is not valid: asks, and runs the listed pages
    // with the option on for their duration. False when the box must be
    // unchecked and the option left as it is.
    bool calibrateBeforeSwitchingOn(QCheckBox* box, bool focusValid, const std::function<void(bool)>& setOption,
                                    const QList<int>& pages);
    void showWhatsThis(int kind);

    std::unique_ptr<Ui::HardwarePage> mUi;
    bool mInSetupDialog = false;
};
