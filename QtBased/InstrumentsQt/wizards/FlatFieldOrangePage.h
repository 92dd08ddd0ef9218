// The optional UV flat field for orange applications, taken on the orange
// fluorescence reference plate (an accessory sold separately).
#pragma once

#include "wizards/InstrumentSetupPage.h"

#include <memory>

namespace Ui
{
class FlatFieldOrangePage;
}

class FlatFieldOrangePage : public InstrumentSetupPage
{
    Q_OBJECT

public:
    explicit FlatFieldOrangePage(QWidget* parent = nullptr);
    ~FlatFieldOrangePage() override;

    void initializePage() override;

private slots:
    void on_startButton_clicked();

private:
    std::unique_ptr<Ui::FlatFieldOrangePage> mUi;
};
