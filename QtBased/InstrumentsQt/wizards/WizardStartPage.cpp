/*
 * Opens the full set-up wizard with a picture and names the instrument once the page is reached,
 * by its type and serial number.
 */
#include "wizards/WizardStartPage.h"

#include "ui_WizardStartPage.h"

#include "wizards/InstrumentResources.h"

#include "imagers/TolvarImager.h"

#include "protocols/ImagerManagerIF.h"

#include <QPixmap>

WizardStartPage::WizardStartPage(QWidget* parent)
    : InstrumentSetupPage(parent)
    , mUi(std::make_unique<Ui::WizardStartPage>())
{
    // Comes before the pixmap is loaded, because a ":/" path resolves only once its resource is
    // registered.
    initInstrumentResources();
    mUi->setupUi(this);
    setMinimumHeight(330);
    setPixmap(QWizard::WatermarkPixmap, QPixmap(QStringLiteral(":/instQt/Ombrion.png")));
}

WizardStartPage::~WizardStartPage() = default;

void WizardStartPage::initializePage()
{
    // Without an imager both labels keep the text the form gave them.
    if (!mImager)
        return;
    mUi->instLabel->setText(ImagerManagerIF::imagerTypeName(mImager->imagerType()));
    mUi->serialLabel->setText(QString::fromStdString(mImager->serialNumber()));
}
