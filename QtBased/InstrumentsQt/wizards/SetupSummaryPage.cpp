#include "wizards/SetupSummaryPage.h"

#include "ui_SetupSummaryPage.h"

#include "wizards/InstrumentSetupWizard.h"

#include "calibration/OmbrionFlatFieldManager.h"
#include "imagers/TolvarImager.h"

#include "protocols/ImagerManagerIF.h"

#include <QAbstractButton>

#include <vector>

SetupSummaryPage::SetupSummaryPage(QWidget* parent)
    : InstrumentSetupPage(parent)
    , mUi(std::make_unique<Ui::SetupSummaryPage>())
{
    mUi->setupUi(this);
    setMinimumHeight(330);
}

SetupSummaryPage::~SetupSummaryPage() = default;

void SetupSummaryPage::hideNote()
{
    mUi->noteLabel->hide();
}

void SetupSummaryPage::initializePage()
{
    if (QWizard* owner = wizard())
        owner->button(QWizard::CancelButton)->setEnabled(false);

    // Six result rows and the instrument fit the wizard's height with the
    // rows a little closer than the columns.
    mUi->gridLayout->setHorizontalSpacing(20);
    mUi->gridLayout->setVerticalSpacing(12);
    mUi->imagerLayout->setSpacing(6);
    QFont bold = mUi->hwLabel->font();
    bold.setWeight(75);
    mUi->hwLabel->setFont(bold);
    mUi->gridLayout->setAlignment(mUi->hwLabel, Qt::AlignTop);

    if (!mImager)
        return;
    TolvarImager& imager = *mImager;
    mUi->imagerLabel->setText(ImagerManagerIF::imagerTypeName(imager.imagerType()));
    mUi->serialLabel->setText(tr("Serial Number: %1").arg(QString::fromStdString(imager.serialNumber())));
    mUi->cameraLabel->setText(tr("Camera Serial Number: %1").arg(QString::fromStdString(imager.cameraSerialNumber())));

    // A fixed order, whatever the order of the pages.
    const bool real = !imager.isSimulated();
    const bool anyAccessory = imager.useWhiteConversion() || imager.useWhiteTrans() || imager.useBlueConversion();
    const OmbrionFlatFieldManager* flats = imager.flatFields();
    struct Row {
        QString title;
        int pageKind;
        bool valid;
    };
    std::vector<Row> rows;
    if (mPageKinds.contains(InstrumentSetupWizard::LensUVPage))
        rows.push_back({tr("Lens Calibration"), InstrumentSetupWizard::LensUVPage, real && imager.lens()});
    if (mPageKinds.contains(InstrumentSetupWizard::LensOffsetPage) && anyAccessory)
        rows.push_back({tr("Lens Calibration (Offset)"), InstrumentSetupWizard::LensOffsetPage,
                        real && imager.extraFocusCalibrated()});
    if (mPageKinds.contains(InstrumentSetupWizard::DarkPage)) {
        if (imager.isKQ())
            rows.push_back({tr("Dark Image Correction"), InstrumentSetupWizard::DarkPage, real && imager.dark()});
        else
            rows.push_back({tr("Bias Value Correction"), InstrumentSetupWizard::DarkPage, real && imager.hasBias()});
    }
    if (mPageKinds.contains(InstrumentSetupWizard::FlatLensPage))
        rows.push_back({tr("Flat Field Calibration (Lens)"), InstrumentSetupWizard::FlatLensPage,
                        real && flats && flats->lensCalibrated()});
    if (mPageKinds.contains(InstrumentSetupWizard::FlatWhitePage) && imager.useWhiteConversion())
        rows.push_back({tr("Flat Field Calibration (White)"), InstrumentSetupWizard::FlatWhitePage,
                        real && flats && flats->whiteCalibrated()});
    if (mPageKinds.contains(InstrumentSetupWizard::FlatOrangePage))
        rows.push_back({tr("Flat Field Calibration (Orange)"), InstrumentSetupWizard::FlatOrangePage,
                        real && flats && flats->uvCalibrated()});

    // A real hood reports the state of each calibration. A simulated one holds
    // none: its rows tell the steps whose start the user pressed from those
    // passed over, and the note says that nothing was calibrated.
    const auto* owner = qobject_cast<const InstrumentSetupWizard*>(wizard());
    const auto result = [&](const Row& row) {
        if (real)
            return row.valid ? tr("Valid") : tr("Not Valid");
        if (owner && owner->wasUnavailableInSimulation(row.pageKind))
            return tr("Not calibrated (unavailable in simulation)");
        return tr("Skipped");
    };
    if (!real)
        mUi->noteLabel->setText(tr("Nothing was calibrated: this instrument is simulated."));

    QLabel* const titles[] = {mUi->title1Label, mUi->title2Label, mUi->title3Label, mUi->title4Label,
                              mUi->title5Label, mUi->title6Label, mUi->title7Label};
    QLabel* const results[] = {mUi->desc1Label, mUi->desc2Label, mUi->desc3Label, mUi->desc4Label,
                               mUi->desc5Label, mUi->desc6Label, mUi->desc7Label};
    for (int i = 0; i < 7; ++i) {
        if (i < int(rows.size())) {
            QFont font = titles[i]->font();
            font.setWeight(75);
            titles[i]->setFont(font);
            titles[i]->setText(rows[i].title);
            results[i]->setText(result(rows[i]));
            titles[i]->show();
            results[i]->show();
        } else {
            titles[i]->clear();
            results[i]->clear();
            titles[i]->hide();
            results[i]->hide();
        }
    }
}
