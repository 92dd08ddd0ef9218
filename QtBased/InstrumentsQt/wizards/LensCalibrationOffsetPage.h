// The focus for the selected illumination accessory: the accessory on the UV
// transilluminator and the focus target on top of it. The blue conversion
// screen goes before the white transilluminator, which goes before the
// white conversion screen.
#pragma once

#include "wizards/InstrumentSetupPage.h"

#include <memory>

namespace Ui
{
class LensCalibrationOffsetPage;
}

class LensCalibrationOffsetPage : public InstrumentSetupPage
{
    Q_OBJECT

public:
    explicit LensCalibrationOffsetPage(QWidget* parent = nullptr);
    ~LensCalibrationOffsetPage() override;

    void initializePage() override;
    bool isComplete() const override;

    // The accessory's name by that priority; empty when none is selected.
    QString accessoryName() const;

private slots:
    void on_startButton_clicked();

private:
    std::unique_ptr<Ui::LensCalibrationOffsetPage> mUi;
};
