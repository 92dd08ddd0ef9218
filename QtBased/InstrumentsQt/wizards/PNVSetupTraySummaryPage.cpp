/*
 * Shows the state of each tray in a grid and offers a tick box for going on to the protocol
 * set-up. The constructor builds one row per tray and keeps it in mRows. When the page becomes
 * current, setActive() refreshes the rows from the imager and enables the box only if some tray is
 * calibrated. The box's state leaves the page through runProtocolOnCompletionChange(), and with no
 * tray calibrated the page may send the wizard back to an earlier step.
 */
#include "wizards/PNVSetupTraySummaryPage.h"

#include "ui_PNVSetupTraySummaryPage.h"

#include "wizards/TraySummaryWidgets.h"

#include "imagers/PendrelImager.h"
#include "settings/ProductName.h"
#include "widgets/Dialogs.h"

#include <QGridLayout>
#include <QLabel>
#include <QWizard>

PNVSetupTraySummaryPage::PNVSetupTraySummaryPage(PendrelImager* imager, QWidget* parent)
    : PNVSetupWizardPage(imager, parent), mUi(std::make_unique<Ui::PNVSetupTraySummaryPage>())
{
    mUi->setupUi(this);
    setTitle(tr("Tray Summary"));
    auto* grid = new QGridLayout(mUi->trayItemInfoFrame);
    // Trays take the odd rows and the separating lines the even ones between them: four trays
    // stand in rows 1, 3, 5 and 7, the lines in 2, 4 and 6.
    int gridRow = 1;
    for (int tray : PendrelImager::trayTypes()) {
        auto* widgets = new TraySummaryWidgets(tray, this);
        widgets->setParent(this);
        mRows.insert(tray, widgets);
        if (gridRow > 1) {
            auto* line = new QFrame(mUi->trayItemInfoFrame);
            line->setFrameShape(QFrame::HLine);
            line->setFrameShadow(QFrame::Sunken);
            grid->addWidget(line, gridRow - 1, 0, 1, 4);
        }
        grid->addWidget(widgets->iconLabel, gridRow, 0);
        grid->addWidget(widgets->nameLabel, gridRow, 1);
        grid->addItem(new QSpacerItem(20, 1, QSizePolicy::Fixed, QSizePolicy::Minimum), gridRow, 2);
        grid->addWidget(widgets->summaryLabel, gridRow, 3);
        widgets->update(imager);
        gridRow += 2;
    }
    grid->setColumnStretch(3, 1);
    // A click passes on Qt's check state, where Qt::Checked is 2, while setRunProtocolOption()
    // sends 0 or 1, so a receiver can only tell zero from non-zero.
    connect(mUi->runProtocolSetupChkBox, &QCheckBox::stateChanged, this,
            &PNVSetupTraySummaryPage::runProtocolOnCompletionChange);
    enlargeLabelFonts();
}

PNVSetupTraySummaryPage::~PNVSetupTraySummaryPage() = default;

void PNVSetupTraySummaryPage::initializePage()
{
    PNVSetupWizardPage::initializePage();
}

bool PNVSetupTraySummaryPage::isRunProtocolOptionEnabled() const
{
    return mUi->runProtocolSetupChkBox->isEnabled();
}

bool PNVSetupTraySummaryPage::isRunProtocolOptionTicked() const
{
    return mUi->runProtocolSetupChkBox->isChecked();
}

void PNVSetupTraySummaryPage::setRunProtocolOption(bool visible, bool enabled, bool ticked)
{
    QCheckBox* box = mUi->runProtocolSetupChkBox;
    // Compared before the setters overwrite the old values. A change of visibility alone is not
    // reported.
    const bool changes = box->isChecked() != ticked || box->isEnabled() != enabled;
    box->setVisible(visible);
    box->setEnabled(enabled);
    if (!changes)
        return;
    {
        // The wizard hears one value for the change, below.
        const QSignalBlocker quiet(box);
        box->setChecked(ticked);
    }
    // A disabled box counts as a no even when ticked: it sends 0, and enabling it later sends 1
    // without a new click.
    emit runProtocolOnCompletionChange(ticked && enabled ? 1 : 0);
}

void PNVSetupTraySummaryPage::hideRunProtocolOption(bool hide, bool ticked)
{
    setRunProtocolOption(!hide, mUi->runProtocolSetupChkBox->isEnabled(), ticked);
}

void PNVSetupTraySummaryPage::setActive(bool active)
{
    PNVSetupWizardPage::setActive(active);
    if (!active)
        return;
    bool anyInitialized = false;
    for (TraySummaryWidgets* widgets : qAsConst(mRows)) {
        // Kept apart from the test below, which stops asking the imager once a calibrated tray is
        // found; the rows must all be refreshed.
        widgets->update(imager());
        anyInitialized = anyInitialized || imager()->isTrayCalibrated(widgets->trayType);
    }
    QCheckBox* box = mUi->runProtocolSetupChkBox;
    // isVisibleTo(this) tells whether the box itself was hidden, even while the page is not on
    // screen, so a hidden option stays hidden.
    setRunProtocolOption(box->isVisibleTo(this), anyInitialized, box->isChecked());
    if (anyInitialized || !box->isVisibleTo(this))
        return;
    const QString text = tr("You've skipped initialization of all trays. ")
                       + tr("A tray must be initialized prior to using it. ")
                       + tr("You may insert a tray at a later time which will ")
                       + tr("start tray initialization, but it's recommended ")
                       + tr("that you initialize your trays at this time.\n\n")
                       + tr("Would you like to initialize your trays at this time?");
    if (Dialogs::warning(this, productName(), text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
        != QMessageBox::Yes)
        return;
    QWizard* owner = wizard();
    // In PNVSetupWizard this is 3 + 1 = 4, the first tray page, so the welcome and the dark image
    // are not repeated. Where no page has that id, the start page stays as it was.
    const int restartId = owner->currentId() + 1;
    if (owner->page(restartId))
        owner->setStartId(restartId);
    // Kept last: the restart deactivates this page and activates another before it returns.
    owner->restart();
}
