// The last page of the hood calibration wizard: the instrument, and one row
// per calibration the wizard's pages could have made, read back from the
// imager as "Valid" or "Not Valid". Only Finish leaves it.
#pragma once

#include "wizards/InstrumentSetupPage.h"

#include <QList>

#include <memory>

class QLabel;

namespace Ui
{
class SetupSummaryPage;
}

class SetupSummaryPage : public InstrumentSetupPage
{
    Q_OBJECT

public:
    explicit SetupSummaryPage(QWidget* parent = nullptr);
    ~SetupSummaryPage() override;

    void setPageKinds(const QList<int>& pageKinds) { mPageKinds = pageKinds; }
    void hideNote();

    void initializePage() override;

private:
    std::unique_ptr<Ui::SetupSummaryPage> mUi;
    QList<int> mPageKinds;
};
