/*
 * Plays the part of a tray imager's hardware through a small panel. Clicks are first written to
 * the shared PendrelSimulatorState and then, for tray and front button, passed to the imager
 * through the calls its controller would make. showPendrelSimulator() keeps one window, registered
 * in that state, and the destructor takes the registration back. The imager is held by a QPointer,
 * so the handlers check it before use.
 */
#include "imagers/PNVSimulatorDialog.h"

#include "imagers/ImagerManager.h"
#include "imagers/PendrelImager.h"
#include "imagers/PendrelSimulatorState.h"
#include "protocols/ui/ImagePushButton.h"
#include "widgets/ApplicationWindow.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDebug>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPixmap>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The widget between two expanding spacers.
QHBoxLayout* centred(QWidget* widget)
{
    // The row has no parent yet; the layout that takes it through addLayout() becomes its owner.
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(widget);
    row->addStretch();
    return row;
}

} // namespace

PNVSimulatorDialog::PNVSimulatorDialog(PendrelImager* simulatedImager, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , mImager(simulatedImager)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("PNV Simulator"));
    PendrelSimulatorState& state = pendrelSimulatorState();

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto* trays = new QGroupBox(tr("Current Tray"), this);
    auto* trayLayout = new QVBoxLayout(trays);
    mTrayButtons = new QButtonGroup(this);
    mTrayButtons->setExclusive(true);
    const QString names[] = {tr("UV Tray"), tr("White Tray"), tr("Blue Tray"), tr("NM Tray"), tr("No Tray")};
    // The button ids are the tray numbers that the simulator state and trayStatusWord() work with,
    // so the order of the names matters; 4 means no tray.
    for (int id = 0; id < 5; ++id) {
        auto* button = new QRadioButton(names[id], trays);
        trayLayout->addWidget(button);
        mTrayButtons->addButton(button, id);
    }
    mTrayButtons->button(4)->setChecked(true);
    // Checking a button from code does not emit idClicked, so the state has to be set by hand to
    // match.
    state.setTray(4);
    connect(mTrayButtons, &QButtonGroup::idClicked, this,
            &PNVSimulatorDialog::onCurrentTryButtonClicked);
    layout->addWidget(trays);

    mBigGreenButton = new ImagePushButton(QPixmap(QStringLiteral(":/commonQt/GreenButton.png")), this);
    mBigGreenButton->setToolTip(tr("The Big Green Button"));
    connect(mBigGreenButton, &QAbstractButton::clicked, this, &PNVSimulatorDialog::onBigGreenButtonClicked);
    layout->addLayout(centred(mBigGreenButton));

    mDoorOpen = new QCheckBox(tr("Door Open"), this);
    mDoorOpen->setChecked(false);
    connect(mDoorOpen, &QAbstractButton::clicked, this, &PNVSimulatorDialog::onDoorOpenClicked);
    layout->addLayout(centred(mDoorOpen));
    state.setDoorOpen(false);

    // Shift held while the window opens plays an instrument that still needs its first set-up.
    state.setCalibrated(!shiftHeldQuery()());
}

PNVSimulatorDialog::~PNVSimulatorDialog()
{
    // The manager hears it queued: the simulated instrument is gone by then.
    if (mImager)
        mImager->onDisconnect();
    PendrelSimulatorState& state = pendrelSimulatorState();
    // Without this the next showPendrelSimulator() would raise a deleted window. The comparison
    // leaves the entry alone if another window is registered.
    if (state.window() == this)
        state.setWindow(nullptr);
}

// The words are those PendrelImager::decodeTrayStatus() reads back. Tray 3 sets the bits of trays
// 0 and 2 together: 0x0004 | 0x0400 = 0x0404.
unsigned long PNVSimulatorDialog::trayStatusWord(int tray)
{
    switch (tray) {
    case 0:
        return 0x0004;
    case 1:
        return 0x0100;
    case 2:
        return 0x0400;
    case 3:
        return 0x0404;
    default:
        return 0;
    }
}

std::function<bool()>& PNVSimulatorDialog::shiftHeldQuery()
{
    // Created at the first call and returned by reference, so an assignment to it holds for
    // windows built later.
    static std::function<bool()> query = [] {
        return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
    };
    return query;
}

void PNVSimulatorDialog::onCurrentTryButtonClicked(int id)
{
    qDebug() << "PNVSimulatorDialog::onCurrentTryButtonClicked: id = " << id;
    // The state changes before the imager is told, so code that asks for the tray while handling
    // the report gets the new one.
    pendrelSimulatorState().setTray(id);
    if (!mImager)
        return;
    // As the controller's polling would report the tray change.
    if (id >= 0 && id <= 3)
        mImager->onStatusChanged(trayStatusWord(id), 0);
    else
        mImager->onStatusChanged(0, 0x0004);
}

void PNVSimulatorDialog::onBigGreenButtonClicked(bool checked)
{
    qDebug() << "PNVSimulatorDialog::onBigGreenButtonClicked: checked = " << (checked ? "true" : "false");
    // With no tray in, the state holds 4 and the press is reported with status 0.
    if (mImager)
        mImager->onButtontriggered(trayStatusWord(pendrelSimulatorState().tray()));
}

void PNVSimulatorDialog::onDoorOpenClicked(bool checked)
{
    qDebug() << "PNVSimulatorDialog::onDoorOpenClicked: checked = " << (checked ? "true" : "false");
    pendrelSimulatorState().setDoorOpen(checked);
}

PNVSimulatorDialog* showPendrelSimulator()
{
    ImagerManager* manager = ImagerManager::instance();
    if (!manager)
        return nullptr;
    PendrelSimulatorState& state = pendrelSimulatorState();
    PNVSimulatorDialog* window = state.window();
    if (!window) {
        auto* imager = qobject_cast<PendrelImager*>(manager->simulatedImager(ImagerManagerIF::PendrelImagerType));
        if (!imager)
            return nullptr;
        window = new PNVSimulatorDialog(imager, theApplicationWindow);
        // Registered before the manager hears of the imager, so that a further call made meanwhile
        // finds this window instead of building a second.
        state.setWindow(window);
        manager->onImagerFound(ImagerManagerIF::PendrelImagerType, imager);
        manager->onSetImagerStatus(ImagerManagerIF::PendrelImagerType, ImagerManagerIF::StatusClosed);
        window->show();
    }
    window->raise();
    window->activateWindow();
    return window;
}
