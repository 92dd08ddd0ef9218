/*
 * Ends the calibration wizard by reading calibration states back from the imager and listing them
 * in a grid of label pairs. The page kinds handed over through setPageKinds choose the candidate
 * rows, and the imager's accessories and type then drop or retitle some of them. initializePage
 * gathers the remaining rows first and spreads them over the fixed labels afterwards, so the page
 * kinds and the imager must both be set before the wizard shows the page.
 */
#include "wizards/SetupSummaryPage.h"

#include "ui_SetupSummaryPage.h"

#include "wizards/InstrumentSetupWizard.h"

#include "calibration/OmbrionFlatFieldManager.h"
#include "imagers/TolvarImager.h"

#include "protocols/ImagerManagerIF.h"

#include <QAbstractButton>

#include <utility>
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
    // wizard() is null for a page that has not been added to a wizard.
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

    // Without an imager the instrument labels and the result rows stay as the form set them up.
    if (!mImager)
        return;
    TolvarImager& imager = *mImager;
    mUi->imagerLabel->setText(ImagerManagerIF::imagerTypeName(imager.imagerType()));
    mUi->serialLabel->setText(tr("Serial Number: %1").arg(QString::fromStdString(imager.serialNumber())));
    mUi->cameraLabel->setText(tr("Camera Serial Number: %1").arg(QString::fromStdString(imager.cameraSerialNumber())));

    // A fixed order, whatever the order of the pages.
    const bool real = !imager.isSimulated();
    // The offset row needs one of these accessories besides its page; without any, the row is left
    // out rather than shown as not valid.
    const bool anyAccessory = imager.useWhiteConversion() || imager.useWhiteTrans() || imager.useBlueConversion();
    const OmbrionFlatFieldManager* flats = imager.flatFields();
    std::vector<std::pair<QString, bool>> rows;
    // Every result includes real, so a simulated imager still gets its rows, each reading "Not
    // Valid".
    if (mPageKinds.contains(InstrumentSetupWizard::LensUVPage))
        rows.emplace_back(tr("Lens Calibration"), real && imager.lens());
    if (mPageKinds.contains(InstrumentSetupWizard::LensOffsetPage) && anyAccessory)
        rows.emplace_back(tr("Lens Calibration (Offset)"), real && imager.extraFocusCalibrated());
    // The dark page yields one row either way; isKQ() picks both its title and the state that is
    // checked.
    if (mPageKinds.contains(InstrumentSetupWizard::DarkPage)) {
        if (imager.isKQ())
            rows.emplace_back(tr("Dark Image Correction"), real && imager.dark());
        else
            rows.emplace_back(tr("Bias Value Correction"), real && imager.hasBias());
    }
    // A null flat field manager counts as not calibrated here and in the two rows below.
    if (mPageKinds.contains(InstrumentSetupWizard::FlatLensPage))
        rows.emplace_back(tr("Flat Field Calibration (Lens)"), real && flats && flats->lensCalibrated());
    if (mPageKinds.contains(InstrumentSetupWizard::FlatWhitePage) && imager.useWhiteConversion())
        rows.emplace_back(tr("Flat Field Calibration (White)"), real && flats && flats->whiteCalibrated());
    if (mPageKinds.contains(InstrumentSetupWizard::FlatOrangePage))
        rows.emplace_back(tr("Flat Field Calibration (Orange)"), real && flats && flats->uvCalibrated());

    // The same index in both arrays is one grid row. At most six rows are gathered above, so the
    // seventh pair stays hidden.
    QLabel* const titles[] = {mUi->title1Label, mUi->title2Label, mUi->title3Label, mUi->title4Label,
                              mUi->title5Label, mUi->title6Label, mUi->title7Label};
    QLabel* const results[] = {mUi->desc1Label, mUi->desc2Label, mUi->desc3Label, mUi->desc4Label,
                               mUi->desc5Label, mUi->desc6Label, mUi->desc7Label};
    // With two gathered rows, indexes 0 and 1 are filled and 2 to 6 are cleared and hidden. The
    // explicit show() matters when the page is initialised again with more rows than before, as a
    // hidden label stays hidden until then.
    for (int i = 0; i < 7; ++i) {
        if (i < int(rows.size())) {
            QFont font = titles[i]->font();
            font.setWeight(75);
            titles[i]->setFont(font);
            titles[i]->setText(rows[i].first);
            results[i]->setText(rows[i].second ? tr("Valid") : tr("Not Valid"));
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
