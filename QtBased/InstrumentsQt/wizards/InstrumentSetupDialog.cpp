/*
 * Shows a hood imager's identity, hardware options and calibration dates, and starts calibrations
 * from its buttons. Constructing it rereads the options from file through mOptions, fills the
 * embedded hardware page and then the dates. While it is open, changes on that page go straight to
 * the imager, whose signal brings updateCalibrationDates back to refresh the dates and greyed
 * lines. The three calibration buttons share resetCalibration, which runs the wizard with the
 * chosen pages. Closing passes through done, where the changed options are written.
 */
#include "wizards/InstrumentSetupDialog.h"

#include "ui_InstrumentSetupDialog.h"

#include "wizards/InstrumentSetupWizard.h"
#include "wizards/WorkAreaFit.h"

#include "calibration/OmbrionFlatFieldManager.h"
#include "imagers/TolvarImager.h"

#include "protocols/ImagerManagerIF.h"
#include "protocols/ui/FittingScrollArea.h"
#include "settings/DeveloperMode.h"
#include "settings/ProductName.h"
#include "widgets/Dialogs.h"

#include <QApplication>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{

// A local static is built on first use, so the query can be set at any time without depending on
// the initialisation order of globals.
InstrumentSetupDialog::ModifiersQuery& modifiersQuery()
{
    static InstrumentSetupDialog::ModifiersQuery query;
    return query;
}

// An empty query means the real keyboard state.
Qt::KeyboardModifiers currentModifiers()
{
    return modifiersQuery() ? modifiersQuery()() : QApplication::keyboardModifiers();
}

void setFamily(QLabel* label, const QString& family)
{
    QFont font = label->font();
    font.setFamily(family);
    label->setFont(font);
}

void setBold(QLabel* label)
{
    QFont font = label->font();
    font.setWeight(75);
    label->setFont(font);
}

// The date is evaluated by the caller even when present is false, so callers must be able to
// supply one in either case.
void showDate(QLabel* label, bool present, const QDateTime& date)
{
    label->setText(present ? date.toString(Qt::TextDate) : InstrumentSetupDialog::tr("N/A"));
}

} // namespace

void InstrumentSetupDialog::setModifiersQuery(ModifiersQuery query)
{
    modifiersQuery() = std::move(query);
}

InstrumentSetupDialog::InstrumentSetupDialog(TolvarImager* imager, QWidget* mainWindow, QWidget* parent)
    : QDialog(parent, Qt::WindowTitleHint | Qt::WindowSystemMenuHint)
    , mUi(std::make_unique<Ui::InstrumentSetupDialog>())
    , mImager(imager)
    , mOptions(imager)
{
    Q_UNUSED(mainWindow);
    mUi->setupUi(this);

    mUi->hardwareWidget->trimForDialog();
    // The window follows its layout's size hint and cannot be resized by the user, so hiding parts
    // shrinks it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // Tight enough that the whole window fits a 1366 x 768 screen.
    mUi->verticalLayout->setSpacing(4);
    // Where even that is too tall (a laptop at 125 %), the information
    // scrolls and OK stays in view below it.
    auto* contents = new QWidget;
    auto* contentsLayout = new QVBoxLayout(contents);
    contentsLayout->setContentsMargins(0, 0, 0, 0);
    // The casts give the list one element type; the three widgets have different classes. Adding a
    // part to the new layout also makes contents its parent.
    for (QWidget* part : {static_cast<QWidget*>(mUi->hwGroupBox), static_cast<QWidget*>(mUi->hardwareWidget),
                          static_cast<QWidget*>(mUi->calGroupBox)}) {
        mUi->verticalLayout_2->removeWidget(part);
        contentsLayout->addWidget(part);
    }
    auto* scroller = new FittingScrollArea(this);
    scroller->setObjectName(QStringLiteral("contentsScrollArea"));
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setWidget(contents);
    // Position 0 puts the scroller above what remains in the layout.
    mUi->verticalLayout_2->insertWidget(0, scroller);
    fitToWorkArea(this, scroller);

    // The dialog offers no import or export of settings, and OK is its only
    // closing button.
    mUi->importButton->hide();
    mUi->exportButton->hide();
    // removeButton only takes the button out of the box, so it is deleted here. Escape still
    // rejects the dialog, which does not depend on this button.
    if (QPushButton* cancel = mUi->buttonBox->button(QDialogButtonBox::Cancel)) {
        mUi->buttonBox->removeButton(cancel);
        delete cancel;
    }

    const QString fixedPitch = QStringLiteral("Courier New");
    for (QLabel* label : {mUi->modelLabel, mUi->serialNumberLabel, mUi->cameraLabel})
        setFamily(label, fixedPitch);
    mUi->modelLabel->setText(ImagerManagerIF::imagerTypeName(mImager->imagerType()));
    mUi->serialNumberLabel->setText(QString::fromStdString(mImager->serialNumber()));
    mUi->cameraLabel->setText(QString::fromStdString(mImager->cameraSerialNumber()));

    // The imager must be set first: initializePage returns without filling anything when there is
    // none.
    mUi->hardwareWidget->setImager(mImager);
    mUi->hardwareWidget->initializePage();

    for (QLabel* label : {mUi->focusHeaderLabel, mUi->flatHeaderLabel, mUi->darkHeaderLabel})
        setBold(label);
    for (QLabel* label : {mUi->focusDateLabel, mUi->extraFocusDateLabel, mUi->lensFlatDateLabel,
                          mUi->whiteFlatDateLabel, mUi->orangeFlatDateLabel, mUi->darkDateLabel})
        setFamily(label, fixedPitch);
    // The same header and date line serve both kinds of correction; updateCalibrationDates makes
    // the matching choice by isKQ().
    if (!mImager->isKQ())
        mUi->darkHeaderLabel->setText(tr("Bias Value Correction"));
    updateCalibrationDates();

    setWindowTitle(tr("Instrument Setup"));
    // The dates and their greyed lines follow the options ticked on the hardware
    // page.
    connect(mImager, &Imager::imagerSettingsChanged, this, &InstrumentSetupDialog::updateCalibrationDates);
}

InstrumentSetupDialog::~InstrumentSetupDialog() = default;

void InstrumentSetupDialog::updateCalibrationDates()
{
    const TolvarImager& imager = *mImager;
    const bool real = !imager.isSimulated();
    // Left null for a simulated imager, so the flat-field lines below read N/A just as they do for
    // an imager without a manager.
    const OmbrionFlatFieldManager* flats = real ? imager.flatFields() : nullptr;

    showDate(mUi->focusDateLabel, real && imager.lens(), imager.focusCalibrationDate());
    showDate(mUi->extraFocusDateLabel, real && imager.extraFocusCalibrated(), imager.extraFocusCalibrationDate());
    // One accessory focus date serves all three accessories, so its line is greyed only when none
    // of them is in use. Greying is separate from the date: an unused accessory still shows the
    // date of its calibration.
    const bool anyAccessory = imager.useWhiteConversion() || imager.useWhiteTrans() || imager.useBlueConversion();
    mUi->extraFocusLabel->setEnabled(anyAccessory);
    mUi->extraFocusDateLabel->setEnabled(anyAccessory);

    // The date argument is evaluated before showDate can look at present, so flats needs its own
    // null test there.
    showDate(mUi->lensFlatDateLabel, flats && flats->lensCalibrated(), flats ? flats->lensCreationDate() : QDateTime());
    showDate(mUi->whiteFlatDateLabel, flats && flats->whiteCalibrated(),
             flats ? flats->whiteCreationDate() : QDateTime());
    mUi->whiteFlatLabel->setEnabled(imager.useWhiteConversion());
    mUi->whiteFlatDateLabel->setEnabled(imager.useWhiteConversion());
    showDate(mUi->orangeFlatDateLabel, flats && flats->uvCalibrated(), flats ? flats->uvCreationDate() : QDateTime());

    if (imager.isKQ())
        showDate(mUi->darkDateLabel, real && imager.dark(), imager.darkDate());
    else
        showDate(mUi->darkDateLabel, real && imager.hasBias(), imager.biasDate());
}

// Accepting, rejecting and Escape all end here, so the options are kept however the dialog closes.
// Writing comes before the base call so that a warning appears over the dialog while it is still
// open.
void InstrumentSetupDialog::done(int result)
{
    mOptions.keep(this);
    QDialog::done(result);
}

void InstrumentSetupDialog::resetCalibration(const QList<int>& pages, const QString& simulationMessage)
{
    // A real imager goes straight to the wizard. A simulated one gets the message, unless
    // developer mode is on and Shift is held: both are needed, and Shift alone still shows the
    // message.
    if (mImager->isSimulated() && !(developerMode() && (currentModifiers() & Qt::ShiftModifier))) {
        Dialogs::information(this, productName(), simulationMessage);
    } else {
        try {
            InstrumentSetupWizard wizard(mImager, this);
            wizard.setPages(pages, true);
            Dialogs::exec(wizard);
        } catch (...) {
            // The pages and the imager's procedures tell the user themselves.
        }
    }
    // Run after a finished, cancelled or failed wizard alike, since some pages may have stored a
    // calibration before it ended.
    updateCalibrationDates();
}

void InstrumentSetupDialog::on_lensButton_clicked()
{
    resetCalibration({InstrumentSetupWizard::LensUVPage, InstrumentSetupWizard::LensOffsetPage},
                     tr("Focus calibration is unavailable in simulation."));
}

void InstrumentSetupDialog::on_darkButton_clicked()
{
    resetCalibration({InstrumentSetupWizard::DarkPage},
                     mImager->isKQ() ? tr("Dark image calibration is unavailable in simulation.")
                                     : tr("Bias value calibration is unavailable in simulation."));
}

void InstrumentSetupDialog::on_flatButton_clicked()
{
    // One button covers all three flat fields; the wizard takes the pages as a list.
    resetCalibration({InstrumentSetupWizard::FlatLensPage, InstrumentSetupWizard::FlatWhitePage,
                      InstrumentSetupWizard::FlatOrangePage},
                     tr("Flat Field calibration is unavailable in simulation."));
}
