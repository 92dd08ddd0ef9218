/*
 * Welcomes the user to a newly connected imager. The constructor sets the texts that need no
 * particular instrument, and initializePage() adds the type and serial number read from the
 * imager. The icon also waits until then, because isMacStyle() needs the wizard the page was added
 * to.
 */
#include "wizards/PNVSetupWizardStartPage.h"

#include "ui_PNVSetupWizardStartPage.h"

#include "imagers/PendrelImager.h"
#include "protocols/ImagerManagerIF.h"

#include <QPixmap>
#include <QWizard>

PNVSetupWizardStartPage::PNVSetupWizardStartPage(PendrelImager* imager, QWidget* parent)
    : PNVSetupWizardPage(imager, parent), mUi(std::make_unique<Ui::PNVSetupWizardStartPage>())
{
    mUi->setupUi(this);
    enlargeLabelFonts();
    setTitle(tr("New Instrument Found"));
    const QString intro =
        tr("A new %1 imager has been connected to this computer. ")
            .arg(ImagerManagerIF::imagerTypeName(ImagerManagerIF::PendrelImagerType))
        + tr("Before this instrument can be used with Lumisto software, a dark reference image must be collected ")
        + tr("and the  trays must be initialized. This wizard guides you through these setup steps.");
    mUi->introLabel->setText(intro);
    // Comes after enlargeLabelFonts(), because the size is fixed for the font of that moment.
    // maxSizeIntroLabel only lends the width of its text and is then hidden.
    fitLabelsToSizingLabel(mUi->maxSizeIntroLabel, {mUi->introLabel}, true);
}

PNVSetupWizardStartPage::~PNVSetupWizardStartPage() = default;

void PNVSetupWizardStartPage::initializePage()
{
    PNVSetupWizardPage::initializePage();
    mUi->win7IconLabel->hide();
    mUi->win7IconLabel->clear();
    mUi->win7IconLabel->setPixmap(QPixmap(QStringLiteral(":/instQt/PendrelMac.png")));
    // In the Mac style the base class has already set a background picture, so the icon is shown
    // in the other styles only.
    if (!isMacStyle())
        mUi->win7IconLabel->show();
    QFont bold = mUi->instLabel->font();
    bold.setWeight(75);
    mUi->instLabel->setFont(bold);
    mUi->serialLabel->setFont(bold);
    mUi->instLabel->setText(ImagerManagerIF::imagerTypeName(imager()->imagerType()));
    mUi->serialLabel->setText(QString::fromStdString(imager()->serialNumber()));
}
