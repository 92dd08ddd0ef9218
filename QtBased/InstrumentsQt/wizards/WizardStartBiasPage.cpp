/*
 * Opens the bias calibration wizard with a picture and the connected instrument's type and serial
 * number. The constructor prepares what is fixed; initializePage fills in the instrument when the
 * wizard reaches the page.
 */
#include "wizards/WizardStartBiasPage.h"

#include "ui_WizardStartBiasPage.h"

#include "wizards/InstrumentResources.h"

#include "imagers/TolvarImager.h"

#include "protocols/ImagerManagerIF.h"

#include <QPixmap>

WizardStartBiasPage::WizardStartBiasPage(QWidget* parent)
    : InstrumentSetupPage(parent)
    , mUi(std::make_unique<Ui::WizardStartBiasPage>())
{
    // Must precede the pixmap: a resource path that is not registered yields a null picture
    // without an error.
    initInstrumentResources();
    mUi->setupUi(this);
    setMinimumHeight(330);
    setPixmap(QWizard::WatermarkPixmap, QPixmap(QStringLiteral(":/instQt/Ombrion.png")));
}

WizardStartBiasPage::~WizardStartBiasPage() = default;

void WizardStartBiasPage::initializePage()
{
    if (!mImager)
        return;
    mUi->instLabel->setText(ImagerManagerIF::imagerTypeName(mImager->imagerType()));
    mUi->serialLabel->setText(QString::fromStdString(mImager->serialNumber()));
}
