// The dark image of a type 2 hood (the camera's hot pixels) or the bias value
// of a type 3 hood (the camera's background). Next opens only once a dark
// image is held; a successful acquisition moves the wizard on by itself.
#pragma once

#include "wizards/InstrumentSetupPage.h"

#include <memory>

namespace Ui
{
class DarkImagePage;
}

class DarkImagePage : public InstrumentSetupPage
{
    Q_OBJECT

public:
    explicit DarkImagePage(QWidget* parent = nullptr);
    ~DarkImagePage() override;

    void initializePage() override;
    bool isComplete() const override;

private slots:
    void on_startButton_clicked();

private:
    std::unique_ptr<Ui::DarkImagePage> mUi;
};
