// The optional lens flat field, taken through the calibration disc in filter
// position 2. Without the white conversion screen the white flat page that
// follows it is passed over.
#pragma once

#include "wizards/InstrumentSetupPage.h"

#include <memory>

namespace Ui
{
class FlatFieldLensPage;
}

class FlatFieldLensPage : public InstrumentSetupPage
{
    Q_OBJECT

public:
    explicit FlatFieldLensPage(QWidget* parent = nullptr);
    ~FlatFieldLensPage() override;

    void initializePage() override;
    int nextId() const override;

private slots:
    void on_startButton_clicked();

private:
    std::unique_ptr<Ui::FlatFieldLensPage> mUi;
};
