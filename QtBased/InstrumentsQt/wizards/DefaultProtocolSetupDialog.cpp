/*
 * Builds one row per tray type and keeps the rows in step with the default protocols the imager
 * holds. The row buttons lead to an import from a file or to the protocol editor, and both save
 * through storeDefault. A timer checks for a new tray and opens the tray wizard when one is
 * identified. Polling stops before a file dialog, editor, wizard or message opens, because their
 * nested event loops would otherwise let the timer reach the imager again in the middle of the
 * work.
 */
#include "wizards/DefaultProtocolSetupDialog.h"

#include "ui_DefaultProtocolSetupDialog.h"

#include "wizards/DefaultProtocolEditor.h"
#include "wizards/InstrumentResources.h"
#include "wizards/PNVNewTrayWizard.h"
#include "wizards/TrayWidgets.h"

#include "ProtocolIO.h"
#include "imagers/ImagerManager.h"
#include "imagers/PendrelImager.h"
#include "protocols/ProtocolSettings.h"
#include "settings/FKSettings.h"
#include "settings/RememberedFolder.h"
#include "settings/ProductName.h"
#include "system/Exception.h"
#include "widgets/Dialogs.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimerEvent>

DefaultProtocolSetupDialog::DefaultProtocolSetupDialog(PendrelImager* imager, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), mImager(imager), mUi(std::make_unique<Ui::DefaultProtocolSetupDialog>())
{
    initInstrumentResources();
    mUi->setupUi(this);
    QString title = tr("%1 Default Protocol Setup").arg(ImagerManagerIF::imagerTypeName(PendrelImager::kImagerType));
    if (imager->isSimulated())
        title += tr(" : Simulation Mode");
    setWindowTitle(title);
    QFont bold = mUi->gridLabel->font();
    bold.setWeight(75);
    mUi->gridLabel->setFont(bold);

    // QMap keeps its keys sorted, so the rows appear in the numeric order of the tray types,
    // whatever order trayTypes gives.
    for (int tray : PendrelImager::trayTypes())
        mRows.insert(PendrelApplication::ETrayType(tray), new TrayWidgets(PendrelApplication::ETrayType(tray), this));

    auto* grid = new QGridLayout(mUi->trayItemInfoFrame);
    auto* trayHeader = new QLabel(tr("Tray Type"), mUi->trayItemInfoFrame);
    auto* applicationHeader = new QLabel(tr("Default Application"), mUi->trayItemInfoFrame);
    QFont headerFont = trayHeader->font();
    headerFont.setWeight(75);
    trayHeader->setFont(headerFont);
    applicationHeader->setFont(headerFont);
    trayHeader->setAlignment(Qt::AlignCenter);
    grid->addWidget(trayHeader, 0, 0, 1, 2);
    grid->addWidget(applicationHeader, 0, 3);
    // Each tray takes two grid rows below the header in row 0, a separator line and then its
    // widgets: k = 0 uses rows 1 and 2, k = 1 uses rows 3 and 4.
    int k = 0;
    for (TrayWidgets* widgets : qAsConst(mRows)) {
        auto* line = new QFrame(mUi->trayItemInfoFrame);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        grid->addWidget(line, 2 * k + 1, 0, 1, 7);
        const int row = 2 * k + 2;
        grid->addWidget(widgets->iconLabel, row, 0);
        grid->addWidget(widgets->nameLabel, row, 1);
        grid->addItem(new QSpacerItem(20, 1, QSizePolicy::Fixed, QSizePolicy::Minimum), row, 2);
        grid->addWidget(widgets->appNameLabel, row, 3);
        grid->addItem(new QSpacerItem(20, 1, QSizePolicy::Expanding, QSizePolicy::Minimum), row, 4);
        grid->addWidget(widgets->createEditButton, row, 5);
        grid->addWidget(widgets->browseButton, row, 6);
        widgets->update(mImager);
        connect(widgets, &TrayWidgets::onSelectButtonPress, this, &DefaultProtocolSetupDialog::onSelectButtonClicked);
        connect(widgets, &TrayWidgets::onCreateEditButtonPress, this,
                &DefaultProtocolSetupDialog::onCreateEditButtonClicked);
        ++k;
    }

    startPolling();
    mUi->closeButton->setFocus();
    // SetFixedSize ties the dialog to its size hint: it follows the length of the rows' texts and
    // the user cannot resize it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

DefaultProtocolSetupDialog::~DefaultProtocolSetupDialog()
{
    stopPolling();
    qDeleteAll(mRows);
    mRows.clear();
    // Closing the imager comes last, after the timer is stopped and the rows are deleted.
    if (mCloseImagerOnDestroy) {
        if (ImagerManager* manager = ImagerManager::instance())
            manager->closeImager(mImager);
    }
}

void DefaultProtocolSetupDialog::startPolling()
{
    // Stopping first means repeated calls leave a single timer, with the full interval counted
    // from the latest call.
    stopPolling();
    mPollTimerId = startTimer(kPollMs);
}

void DefaultProtocolSetupDialog::stopPolling()
{
    if (mPollTimerId != -1)
        killTimer(mPollTimerId);
    // -1 stands for no timer running; timerEvent tests for it as well as for a matching id.
    mPollTimerId = -1;
}

void DefaultProtocolSetupDialog::on_closeButton_clicked()
{
    stopPolling();
    accept();
}

bool DefaultProtocolSetupDialog::storeDefault(PendrelApplication::ETrayType trayType,
                                              const ProtocolSettings& protocol)
{
    const bool stored = mImager->setDefaultProtocol(trayType, protocol);
    // value gives a null pointer for a tray type without a row; the store has then still been made
    // and there is just nothing to refresh.
    if (TrayWidgets* widgets = mRows.value(trayType))
        widgets->update(mImager);
    return stored;
}

// The checks run in a chain and the first failure sets the message: file kind, loading, imager
// type, tray type. Storing is the last link, so a file that fails an earlier check never replaces
// the current default.
void DefaultProtocolSetupDialog::onSelectButtonClicked(PendrelApplication::ETrayType trayType)
{
    stopPolling();
    const QString trayName = PendrelApplication::trayTypeName(trayType);
    const QString path =
        Dialogs::getOpenFileName(this, tr("Select protocol to import as default for the %1").arg(trayName),
                                 nearestExistingDir(diskLastOpenFolder()),
                                 tr("Protocol (*.%1)").arg(protocolFileExtension()));
    if (!path.isEmpty()) {
        // The folder is remembered as soon as a file is chosen, even if that file is then
        // rejected.
        FKSettings().setDiskLastOpenDir(QFileInfo(path).absolutePath());
        QString error;
        if (!isProtocolFile(path)) {
            error = tr("Unable to import protocol. The file is not a valid protocol file.");
        } else {
            // A file may look like a protocol and still fail to load.
            std::unique_ptr<ProtocolSettings> protocol;
            try {
                protocol = std::make_unique<ProtocolSettings>(loadProtocolFile(path));
            } catch (...) {
            }
            // The cast gives null for another kind of application as well as for none, and both
            // end in the "not compatible" message.
            const auto* application =
                protocol ? dynamic_cast<const PendrelApplication*>(protocol->application()) : nullptr;
            if (!protocol) {
                error = tr("Unable to import protocol. The file is not a valid protocol file.");
            } else if (protocol->imagerType() != PendrelImager::kImagerType) {
                error = tr("Unable to import protocol. The protocol is not set up for a %1.")
                            .arg(ImagerManagerIF::imagerTypeName(PendrelImager::kImagerType));
            } else if (!application || application->trayType() != trayType) {
                error = tr("Unable to import protocol. The protocol's application is not compatible with the %1.")
                            .arg(trayName);
            } else if (!storeDefault(trayType, *protocol)) {
                error = tr("Unable to import protocol. It could not be stored as the default protocol for the %1.")
                            .arg(trayName);
            }
        }
        if (!error.isEmpty())
            Dialogs::warning(this, productName(), error);
    }
    startPolling();
}

// Works on a local protocol, filled from the stored default when that can be read, so a cancelled
// edit leaves the stored one untouched. isNew stays true when there was nothing to read and goes
// to the editor as showFirstStep.
void DefaultProtocolSetupDialog::onCreateEditButtonClicked(PendrelApplication::ETrayType trayType)
{
    stopPolling();
    try {
        ProtocolSettings protocol(mImager->imagerType());
        bool isNew = true;
        if (mImager->hasDefaultProtocol(trayType)) {
            // An unreadable stored protocol is edited afresh.
            try {
                protocol = mImager->defaultProtocol(trayType);
                // Cleared only after the assignment has succeeded, so an exception while reading
                // still counts as a new protocol.
                isNew = false;
            } catch (...) {
            }
        }
        if (DefaultProtocolEditor::edit(protocol, trayType, isNew) && !storeDefault(trayType, protocol)) {
            Dialogs::warning(this, productName(),
                             tr("The protocol could not be stored as the default protocol for the %1.")
                                 .arg(PendrelApplication::trayTypeName(trayType)));
        }
    } catch (...) {
    }
    // This refresh also covers a cancelled edit and an exception, when storeDefault may not have
    // run. The catch-all above lets control get here, so polling resumes in those cases too.
    if (TrayWidgets* widgets = mRows.value(trayType))
        widgets->update(mImager);
    startPolling();
}

void DefaultProtocolSetupDialog::timerEvent(QTimerEvent* event)
{
    // Other timers go to the base class, and so does any timer event that arrives while polling is
    // stopped.
    if (event->timerId() != mPollTimerId || mPollTimerId == -1) {
        QDialog::timerEvent(event);
        return;
    }
    // The timer is used as a single shot: a slow tray check cannot pile up further ones, and the
    // next interval counts from the end of this work.
    stopPolling();
    try {
        int tray = PendrelApplication::NoTray;
        const bool newTray = mImager->checkTray();
        // detectTray is asked only after checkTray reports a new tray. If it returns false no
        // wizard opens, but the rows are still refreshed below.
        if (newTray && mImager->detectTray(tray)) {
            PNVNewTrayWizard wizard(mImager, tray, true, this);
            wizard.disableRunProtocolOption();
            Dialogs::exec(wizard);
        }
        if (newTray) {
            for (TrayWidgets* widgets : qAsConst(mRows))
                widgets->update(mImager);
        }
    } catch (const OstrelNative::Exception& e) {
        // Both error paths return without restarting the timer, so a lost instrument is reported
        // once and not at each interval. The dialog is hidden behind the message and then closes
        // as rejected.
        hide();
        Dialogs::critical(this, productName(), tr("An unexpected error has occurred. %1").arg(e.message()));
        done(QDialog::Rejected);
        return;
    } catch (...) {
        hide();
        Dialogs::critical(this, productName(),
                          tr("An unexpected error has occurred. Check instrument power and cable connections."));
        done(QDialog::Rejected);
        return;
    }
    startPolling();
}
