// The basic focus calibration of the zoom lens, with the focus target on the
// UV transilluminator. Required: Next opens only once the lens is
// calibrated, and then reads "Skip". Without any illumination accessory the
// offset page that follows is passed over.
#pragma once

#include "wizards/InstrumentSetupPage.h"

#include <memory>

namespace Ui
{
class LensCalibrationUVPage;
}

class LensCalibrationUVPage : public InstrumentSetupPage
{
    Q_OBJECT

public:
    explicit LensCalibrationUVPage(QWidget* parent = nullptr);
    ~LensCalibrationUVPage() override;

    void initializePage() override;
    void cleanupPage() override;
    bool isComplete() const override;
    int nextId() const override;

private slots:
    void on_startButton_clicked();

private:
    std::unique_ptr<Ui::LensCalibrationUVPage> mUi;
};
