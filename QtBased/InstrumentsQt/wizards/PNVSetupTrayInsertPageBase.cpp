/*
 * Fills the page that asks for one tray and runs the timer behind it. The constructor builds the
 * form and enlarges its fonts, initializePage() puts in the picture and the texts for mTrayType,
 * and setActive() starts the timer on arrival and stops it on leaving. The subclass supplies
 * title() and skipText(), which a base constructor cannot reach yet, so both are first called in
 * initializePage().
 */
#include "wizards/PNVSetupTrayInsertPageBase.h"

#include "ui_PNVSetupTrayInsertPage.h"

#include <QPixmap>

PNVSetupTrayInsertPageBase::PNVSetupTrayInsertPageBase(PendrelImager* imager, int trayType, QWidget* parent)
    : PNVSetupWizardPage(imager, parent), mUi(std::make_unique<Ui::PNVSetupTrayInsertPage>()), mTrayType(trayType)
{
    mUi->setupUi(this);
    enlargeLabelFonts();
}

PNVSetupTrayInsertPageBase::~PNVSetupTrayInsertPageBase() = default;

QString PNVSetupTrayInsertPageBase::cleanText()
{
    return tr("Make sure the tray is clean. Refer to the \"Getting Started with the Sample Tray\" insert for cleaning "
              "instructions.");
}

QString PNVSetupTrayInsertPageBase::insertPicturePath(int trayType)
{
    switch (trayType) {
    case 0:
        return QStringLiteral(":/instQt/InsertUVTray.png");
    case 1:
        return QStringLiteral(":/instQt/InsertWhiteTray.png");
    case 2:
        return QStringLiteral(":/instQt/InsertBlueTray.png");
    case 3:
        return QStringLiteral(":/instQt/InsertNMTray.png");
    default:
        return QString();
    }
}

void PNVSetupTrayInsertPageBase::initializePage()
{
    PNVSetupWizardPage::initializePage();
    setTitle(title());
    const QString picture = insertPicturePath(mTrayType);
    if (picture.isEmpty())
        mUi->insertTrayAnimationLabel->clear();
    else
        mUi->insertTrayAnimationLabel->setPixmap(QPixmap(picture));
    mUi->cleanLabel->setText(cleanText());
    // The cleaning text wraps at the width of the longest skip text of any
    // tray, so it looks the same on every tray's page.
    const int ownTray = mTrayType;
    QString longest;
    // skipText() takes no tray number, so mTrayType holds each of the trays 0 to 3 in turn. Length
    // is counted in characters, not in pixels.
    for (int tray = 0; tray < 4; ++tray) {
        mTrayType = tray;
        const QString text = skipText();
        if (text.size() > longest.size())
            longest = text;
    }
    mTrayType = ownTray;
    // The fit measures whatever text the sizing label holds at that moment, so the longest one
    // stands here until cleanLabel has its size.
    mUi->skipLabel->setText(longest);
    fitLabelsToSizingLabel(mUi->skipLabel, {mUi->cleanLabel}, false);
    mUi->skipLabel->setText(skipText());
    mUi->sizingConstraintLabel->hide();
}

void PNVSetupTrayInsertPageBase::setActive(bool active)
{
    PNVSetupWizardPage::setActive(active);
    if (active) {
        mUi->trayStatusWarningLabel->hide();
        startPolling();
    } else {
        stopPolling();
    }
}

void PNVSetupTrayInsertPageBase::startPolling()
{
    // Without this a second start would overwrite the running timer's id, and stopPolling() could
    // no longer end that timer.
    stopPolling();
    mTimerId = startTimer(kPollMs);
}

void PNVSetupTrayInsertPageBase::stopPolling()
{
    if (mTimerId != -1)
        killTimer(mTimerId);
    mTimerId = -1;
}
