// The optional flat field of the white light conversion screen.
#pragma once

#include "wizards/InstrumentSetupPage.h"

#include <memory>

namespace Ui
{
class FlatFieldWhitePage;
}

class FlatFieldWhitePage : public InstrumentSetupPage
{
    Q_OBJECT

public:
    explicit FlatFieldWhitePage(QWidget* parent = nullptr);
    ~FlatFieldWhitePage() override;

    void initializePage() override;

private slots:
    void on_startButton_clicked();

private:
    std::unique_ptr<Ui::FlatFieldWhitePage> mUi;
};
