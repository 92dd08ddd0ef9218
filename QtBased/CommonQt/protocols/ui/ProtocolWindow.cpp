/*
 * Keeps the protocol in two copies, mEdited for the pages to change and mSaved to compare it with,
 * and switches a left and a right stack between editing at index 0 and running at index 1. A run
 * passes the checks in startRun, opens the imager and starts a StateMachine, whose signals bring
 * states and progress records back here. When the machine finishes, the result document goes to
 * the main window; when it is stopped, the result is dropped. Both ways close the imager and
 * return to the editor. As a modal editor the window runs its own event loop, which ends with 1 to
 * save.
 */
#include "protocols/ui/ProtocolWindow.h"

#include "controllers/LaneAndBandController.h"
#include "document/DisplaySettings.h"
#include "document/LaneAndBandManager.h"
#include "document/ScanChannelData.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "document/StandardsManager.h"
#include "document/UndoStack.h"
#include "detection/GelAreaFinder.h"
#include "image/ImageColormap.h"
#include "image/ImageTools.h"
#include "image/ImageTransform.h"
#include "image/RawImage.h"
#include "model/LaneFrame.h"
#include "protocols/Application.h"
#include "protocols/Imager.h"
#include "protocols/ImagerManagerIF.h"
#include "protocols/ProtocolSettings.h"
#include "protocols/StateMachineState.h"
#include "protocols/StateProgressUpdate.h"
#include "protocols/TolvarSettingsAccessorIF.h"
#include "protocols/ui/ActivationControlWidget.h"
#include "protocols/ui/FilterPositionDialog.h"
#include "protocols/ui/ImagingControlWidget.h"
#include "protocols/ui/ImagingPNVStepWidget.h"
#include "protocols/ui/ProtocolStepsStack.h"
#include "protocols/ui/PositionControlWidget.h"
#include "protocols/ui/FittingScrollArea.h"
#include "protocols/ui/RunControlWidget.h"
#include "protocols/ui/RunSamListWidget.h"
#include "protocols/ui/RunStatusLineWidget.h"
#include "protocols/ui/RunStatusView.h"
#include "protocols/ui/RunStatusWidget.h"
#include "protocols/ui/SamControlWidget.h"
#include "protocols/ui/StepSelectorWidget.h"
#include "settings/FKSettings.h"
#include "settings/ProductName.h"
#include "views/ImageZoomViewWidget.h"
#include "widgets/ApplicationWindow.h"
#include "widgets/Dialogs.h"
#include "widgets/StatusBar.h"
#include "widgets/WindowPlacement.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLayout>
#include <QScreen>
#include <QStackedWidget>
#include <QTimerEvent>
#include <QVariant>

#include <cmath>

namespace {

// The interval at which a window in default protocol mode looks for a first edit.
const int kPollIntervalMs = 500;
// A cancel that comes sooner than this after the click on run or position is ignored.
const int kCancelGraceMs = 200;
const int kExposureAttribute = 2;
// The exposure mode in which a run collects several candidate documents for the user to choose
// from, instead of a single result.
const int kSignalAccumulation = 2;

// One instance serves all protocol windows and is created at first use. Its functions may be
// unset, so callers test each one before they call it.
ProtocolWindow::RunServices& services()
{
    static ProtocolWindow::RunServices instance;
    return instance;
}

// The exposure time an image was acquired with, or the fallback.
double exposureSeconds(const ScanImage* image, double fallback)
{
    // A null image is allowed and gives the fallback too. Names and titles use 0.0 for an unknown
    // time, while the previous exposure uses -1.0 to keep it apart from a real one.
    QVariant value;
    if (image && image->attribute(kExposureAttribute, value))
        return value.toDouble();
    return fallback;
}

} // namespace

// Replaces the functions for every window, including open ones, because they are looked up at the
// moment of use.
void ProtocolWindow::setRunServices(RunServices services_)
{
    services() = std::move(services_);
}

const ProtocolWindow::RunServices& ProtocolWindow::runServices()
{
    return services();
}

// Creates the edit and run sides together, so that starting a run only has to switch the stacks.
// Both protocol copies exist before the pages do, since the pages take a pointer to the record and
// may write to it while they are built.
ProtocolWindow::ProtocolWindow(const ProtocolSettings& settings, const QString& fileName, const QString& filePath,
                               bool readOnly, bool modalEditing, ApplicationWindow* mainWindow, QWidget* parent,
                               Qt::WindowFlags flags)
    : QFrame(parent, flags), mFileName(fileName), mFilePath(filePath), mMainWindow(mainWindow),
      mModalEditing(modalEditing), mEdited(new ProtocolSettings(settings)), mSaved(new ProtocolSettings(settings))
{
    // The registration lets the enum travel through queued signal connections.
    qRegisterMetaType<ProtocolWindow::EProtocolStep>("ProtocolWindow::EProtocolStep");
    setAttribute(Qt::WA_DeleteOnClose);
    updateWindowTitle(readOnly);

    mLeftStack = new QStackedWidget(this);
    // The fixed policy holds the left column at the width it asks for, so a wider window gives the
    // extra room to the right side.
    mLeftStack->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // The step list scrolls inside the selector where the window is lower
    // than it (a larger desktop font on a laptop screen), its actions below
    // it always in view. The run panel scrolls as a whole.
    mStepSelector = new StepSelectorWidget(this, mLeftStack);
    mRunControl = new RunControlWidget(this, mLeftStack);
    mRunControlArea = new FittingScrollArea(mLeftStack);
    mRunControlArea->setObjectName(QStringLiteral("runControlScrollArea"));
    mRunControlArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mRunControlArea->setWidget(mRunControl);
    mLeftStack->addWidget(mStepSelector);
    mLeftStack->addWidget(mRunControlArea);
    mLeftStack->setCurrentIndex(0);

    mRightStack = new QStackedWidget(this);
    mStepsStack = new ProtocolStepsStack(this, mRightStack);
    // The pages may have filled in what the record left open; a new window
    // starts unmodified.
    if (!mEdited->equals(*mSaved))
        mSaved->copyFrom(*mEdited);
    mRunStatus = new RunStatusWidget(this, mRightStack);
    // The run's status panel is wider than a step page; it scrolls rather than
    // keep the whole window from fitting a laptop screen.
    auto* runStatusArea = new FittingScrollArea(mRightStack);
    runStatusArea->setObjectName(QStringLiteral("runStatusScrollArea"));
    runStatusArea->setWidget(mRunStatus);
    mRightStack->addWidget(mStepsStack);
    mRightStack->addWidget(runStatusArea);
    mRightStack->setCurrentIndex(0);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mLeftStack);
    layout->addWidget(mRightStack);

    // The connections are made further down, so the selector and the pages are both set to the
    // summary by hand.
    mStepSelector->selectStep(StepSummary);
    mStepsStack->showStep(StepSummary);

    // showStep has two overloads, so the connection has to name the one that takes the step alone.
    connect(mStepSelector, &StepSelectorWidget::stepSelected, mStepsStack,
            QOverload<ProtocolWindow::EProtocolStep>::of(&ProtocolStepsStack::showStep));
    // A switch in the selector goes to the record through the stack; the next connection brings
    // back a change to the partner step, so the selector shows both correctly.
    connect(mStepSelector, &StepSelectorWidget::stepEnabled, mStepsStack, &ProtocolStepsStack::setStepEnabled);
    connect(mStepsStack, &ProtocolStepsStack::stepStateChanged, mStepSelector,
            &StepSelectorWidget::onStepStateChanged);
    connect(mStepSelector, &StepSelectorWidget::runClicked, this, &ProtocolWindow::onRunClicked);
    connect(mStepSelector, &StepSelectorWidget::posClicked, this, &ProtocolWindow::onPosClicked);
    connect(mStepSelector, &StepSelectorWidget::saveClicked, this, &ProtocolWindow::onSaveClicked);
    connect(mStepSelector, &StepSelectorWidget::cancelClicked, this, &ProtocolWindow::onCancelClicked);
    connect(mRunControl, &RunControlWidget::runCanceled, this, &ProtocolWindow::onRunCanceled);
}

// The order follows who uses what: the machine goes before the imager it runs on, and the step
// pages go before the protocol copies. Left to the QWidget base destructor, the pages would
// outlive those copies, which are members and are destroyed first.
ProtocolWindow::~ProtocolWindow()
{
    if (mMachine) {
        // Records still on their way from a state thread are freed, not
        // handed to a window that is going away.
        disconnect(mMachine.get(), nullptr, this, nullptr);
        // The receiver owns each record, so something must still take and delete those sent while
        // the machine is being stopped.
        connect(mMachine.get(), &StateMachine::updateProgress, [](StateProgressUpdate* update) { delete update; });
        mMachine->stopMachine();
        mMachine.reset();
    }
    if (mImager) {
        if (ImagerManagerIF* manager = ImagerManagerIF::instance())
            manager->closeImager(mImager);
        mImager = nullptr;
    }
    clearPreview();
    delete mResultDocument;
    deleteSamDocuments();
    // The step pages edit the protocol copies and read them when they are
    // hidden; they go before the copies do.
    delete mStepsStack;
    mStepsStack = nullptr;
}

// Blocks until the user saves or gives up, and returns true for a save. The caller's settings are
// written only then, so after a cancel they are unchanged. The edited copy is read before the
// window is closed, since closing also disposes of it.
bool ProtocolWindow::editProtocolModal(ProtocolSettings& settings, int tray, bool showFirst)
{
    ProtocolWindow* window = openModalEditor(settings, tray, showFirst);
    const int result = window->mEventLoop.exec(QEventLoop::DialogExec);
    if (result != 0)
        settings.copyFrom(*window->mEdited);
    // The loop has ended by now, so closeEvent asks no question and lets the close through.
    window->close();
    return result != 0;
}

// Creates, sizes and shows the modal editor without waiting for it; running its event loop is left
// to the caller. The file name and path are empty because a default protocol is not edited as a
// file.
ProtocolWindow* ProtocolWindow::openModalEditor(const ProtocolSettings& settings, int tray, bool showFirst)
{
    ApplicationWindow* main = theApplicationWindow;
    auto* window = new ProtocolWindow(settings, QString(), QString(), false, true, main, main,
                                      Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
    window->setObjectName(QStringLiteral("ProtocolWindow"));
    window->setDefaultProtocolMode(true, tray);
    if (showFirst)
        window->showFirstStep();
    window->setWindowModality(Qt::ApplicationModal);
    const QScreen* screen = main ? main->screen() : QGuiApplication::primaryScreen();
    // Not framed yet: its frame is guessed as the main window's.
    const QMargins frame = main && main->isVisible() ? WindowPlacement::frameMargins(main) : QMargins();
    if (screen) {
        // Its own size within the work area: shown without one, the toolkit
        // would cap it at two thirds of the screen and its pages would scroll.
        window->ensurePolished();
        // Activating the layout first makes the size hints below reflect the finished contents.
        if (QLayout* layout = window->layout())
            layout->activate();
        QSize size = window->sizeHint().expandedTo(window->minimumSizeHint());
        // At 125 % and 150 % the window system rounds each edge to a device
        // pixel, which can take a pixel off the size asked for.
        const qreal ratio = screen->devicePixelRatio();
        // A ratio of 1.25 differs from its floor, 1, so a hint of 900 by 600 becomes 901 by 601; a
        // ratio of 2 adds nothing.
        if (ratio != std::floor(ratio))
            size += QSize(1, 1);
        // The frame has to fit as well: a work area of 1920 by 1040 with frame margins of 8 at the
        // sides and bottom and 31 at the top leaves 1904 by 1001 for the contents.
        const QSize room = screen->availableGeometry().size().shrunkBy(frame);
        // The minimum size is applied last, so it wins where the screen offers less room than
        // that.
        window->resize(size.boundedTo(room).expandedTo(window->minimumSize()));
    }
    window->show();
    if (main && screen) {
        // Centred over the main window, its frame on the work area.
        QRect outer(QPoint(), window->size().grownBy(frame));
        outer.moveCenter(main->geometry().center());
        outer = WindowPlacement::onScreen(outer, WindowPlacement::availableAreas(), screen->availableGeometry());
        // A move places the frame as far as the toolkit knows it yet.
        const QPoint client = outer.topLeft() + QPoint(frame.left(), frame.top());
        // The difference between geometry and pos is the frame offset known so far. For contents
        // wanted at 108, 131 it moves to that point while the offset is still 0, 0, and to 100,
        // 100 once the offset is 8, 31.
        window->move(client - (window->geometry().topLeft() - window->pos()));
    }
    // Placed with a frame guessed: looked at again once it is framed.
    WindowPlacement::watchFrame(window, [window] {
        // The function returns false while the frame is unknown or after it has just corrected the
        // placement, and true when nothing is left to do.
        const std::optional<WindowPlacement::Framed> framed = WindowPlacement::framed(window);
        if (!framed)
            return false;
        if (framed->workArea.contains(framed->frame))
            return true;
        const QRect placed = WindowPlacement::onScreen(framed->frame, {framed->workArea}, framed->workArea);
        // The placement offers nothing better than the present position, so another attempt would
        // change nothing.
        if (placed == framed->frame)
            return true;
        // The contents shrink by as much as the frame has to: a frame 30 pixels too high takes 30
        // off the window's height.
        if (placed.size() != framed->frame.size())
            window->resize(window->size() - (framed->frame.size() - placed.size()));
        window->move(window->pos() + (placed.topLeft() - framed->frame.topLeft()));
        return false;
    });
    return window;
}

// Returns whether the mode changed, so a second call with the same value does nothing, even if it
// names another tray. Switching on adapts the selector, the tray page and the title; switching off
// restores the file title.
bool ProtocolWindow::setDefaultProtocolMode(bool on, int tray)
{
    if (on == mDefaultProtocolMode)
        return false;
    mDefaultProtocolMode = on;
    mStepSelector->setDefaultProtocolMode(on);
    const QString typeName = ImagerManagerIF::imagerTypeName(imagerType());
    if (on) {
        // An ordinary window leaves the mode at its first edit, which timerEvent polls for. The
        // modal editor gets no timer and so stays in the mode.
        if (!mModalEditing) {
            if (mPollTimerId)
                killTimer(mPollTimerId);
            mPollTimerId = startTimer(kPollIntervalMs);
        }
        if (imagerType() == ImagerManagerIF::PendrelImagerType) {
            // The tray imager's page offers the tray's own applications.
            if (auto* imaging = qobject_cast<ImagingPNVStepWidget*>(mStepsStack->page(StepImaging))) {
                // The value of PendrelImagerType doubles as "any tray". With it, the page is given
                // the tray of the current application if there is one; otherwise the argument goes
                // through as it is.
                const auto* current = dynamic_cast<const PendrelApplication*>(mEdited->application());
                // Pages write into the record at once, so its state before the tray is chosen is
                // kept to tell whether the choice changed it.
                const ProtocolSettings before(*mEdited);
                imaging->setTrayType(tray == ImagerManagerIF::PendrelImagerType && current ? current->trayType()
                                                                                           : tray);
                // Choosing the tray is no edit of the user's: the window
                // opens unmodified.
                if (!mEdited->equals(before))
                    mSaved->copyFrom(*mEdited);
            }
            // The tray is the one asked for; "any tray" (4) names the tray of
            // the protocol's application.
            int titleTray = tray;
            if (tray == ImagerManagerIF::PendrelImagerType) {
                const auto* application = dynamic_cast<const PendrelApplication*>(mEdited->application());
                titleTray = application ? application->trayType() : PendrelApplication::NoTray;
            }
            const QString trayName = PendrelApplication::trayTypeName(titleTray);
            setWindowTitle(QStringLiteral("* %1 - %2 - %3 *").arg(tr("Default Protocol"), typeName, trayName));
        } else if (imagerType() == ImagerManagerIF::NimbraImagerType) {
            setWindowTitle(QStringLiteral("* %1 - %2 *").arg(tr("Default Protocol"), typeName));
        }
    } else {
        updateWindowTitle(false);
    }
    mStepSelector->update();
    mRunControl->update();
    return true;
}

// Skips the summary: a NimbraImagerType protocol opens at activation, others at imaging. Selector
// and stack are given the same step so that they agree.
void ProtocolWindow::showFirstStep()
{
    const EProtocolStep step = imagerType() == ImagerManagerIF::NimbraImagerType ? StepActivation : StepImaging;
    mStepSelector->selectStep(step);
    mStepsStack->showStep(step);
}

// More than a test: when the application is missing it also moves the editor to the imaging step
// and warns the user. Callers give up the save or the run when it returns true.
bool ProtocolWindow::isApplicationMissing()
{
    if (mEdited->application())
        return false;
    const int type = imagerType();
    // The range test depends on the numeric order of the imager type constants. A type outside it
    // gets no message, but still counts as missing its application.
    if (type >= ImagerManagerIF::TolvarImagerType && type <= ImagerManagerIF::PendrelImagerType) {
        mStepSelector->selectStep(StepImaging);
        mStepsStack->showStep(StepImaging);
        Dialogs::warning(this, tr("No Application Selected"),
                         tr("You need to select an application before the protocol is valid."), QMessageBox::Ok);
    }
    return true;
}

// Compares contents instead of keeping a flag, so an edit that the user sets back by hand no
// longer counts as a change.
bool ProtocolWindow::isModified() const
{
    return !mEdited->equals(*mSaved);
}

void ProtocolWindow::setSaved()
{
    mSaved->copyFrom(*mEdited);
}

// The name shown is the last part of the path, so "runs/gel1.dat" gives "gel1.dat". The title is
// rebuilt without the read-only mark.
void ProtocolWindow::setFilePath(const QString& path)
{
    mFilePath = path;
    mFileName = QFileInfo(path).fileName();
    updateWindowTitle(false);
}

void ProtocolWindow::updateWindowTitle(bool readOnly)
{
    QString title = QStringLiteral("%1 - %2").arg(mFileName, ImagerManagerIF::imagerTypeName(imagerType()));
    if (readOnly)
        title += tr(" (Read-Only)");
    setWindowTitle(title);
}

int ProtocolWindow::imagerType() const
{
    return mEdited->imagerType();
}

ImageZoomViewWidget* ProtocolWindow::previewView() const
{
    return mRunStatus->previewView();
}

// Ends the modal loop with 1, on which editProtocolModal copies the record back. Without an
// application the loop goes on and the user stays in the editor.
void ProtocolWindow::onSaveClicked()
{
    if (!mModalEditing)
        return;
    if (!isApplicationMissing())
        mEventLoop.exit(1);
}

void ProtocolWindow::onCancelClicked()
{
    closeDefaultProtocol();
}

// Returns true once the modal loop has been told to end. An unmodified protocol ends it with 0 and
// without a question.
bool ProtocolWindow::closeDefaultProtocol()
{
    if (!mModalEditing)
        return false;
    int result = 0;
    if (isModified()) {
        const QMessageBox::StandardButton answer =
            Dialogs::question(this, tr("Save Protocol"), tr("Do you want to save changes in default protocol?"),
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        // Yes gives 1 unless the application is missing, in which case the editor stays open. No
        // leaves the result at 0, and any other answer keeps the editor open.
        if (answer == QMessageBox::Yes) {
            if (isApplicationMissing())
                return false;
            result = 1;
        } else if (answer != QMessageBox::No) {
            return false;
        }
    }
    mEventLoop.exit(result);
    return true;
}

// The timer is stopped at each tick and started again only while the protocol is unmodified, so
// the first change found ends the polling. That change also takes the window out of default
// protocol mode and gives it back its file title.
void ProtocolWindow::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != mPollTimerId) {
        QFrame::timerEvent(event);
        return;
    }
    killTimer(mPollTimerId);
    mPollTimerId = 0;
    if (!isModified()) {
        mPollTimerId = startTimer(kPollIntervalMs);
        return;
    }
    if (mDefaultProtocolMode) {
        mDefaultProtocolMode = false;
        mStepSelector->setDefaultProtocolMode(false);
        updateWindowTitle(false);
        mStepSelector->update();
        mRunControl->update();
    }
}

// A modal editor settles the close through its own question and a running window refuses it.
// Otherwise the main window decides, and without a main window the close goes ahead.
void ProtocolWindow::closeEvent(QCloseEvent* event)
{
    if (mModalEditing) {
        // When the loop is no longer running, the event is left as it came, accepted, so the
        // close() that follows the loop succeeds.
        if (mEventLoop.isRunning()) {
            if (closeDefaultProtocol())
                event->accept();
            else
                event->ignore();
        }
        return;
    }
    if (isRunning()) {
        event->ignore();
        return;
    }
    if (!mMainWindow || mMainWindow->closeProtocolWindow(this))
        event->accept();
    else
        event->ignore();
}

// Running -------------------------------------------------------------------

void ProtocolWindow::onRunClicked()
{
    // Started at the click, before any check or dialog, because onRunCanceled measures its grace
    // time from here.
    mRunTimer.start();
    mEdited->setPositionGel(false);
    startRun(false);
}

void ProtocolWindow::onPosClicked()
{
    mRunTimer.start();
    mEdited->setPositionGel(true);
    startRun(true);
}

// Checks everything a run needs before it changes the view, so a failed check leaves the user in
// the editor. Once openImager has succeeded, each early return must close the imager again.
// mImager is set only after the last check, and while it is set no second run can start.
void ProtocolWindow::startRun(bool positionGel)
{
    mSamChoiceMade = false;
    if (mImager)
        return;
    if (isApplicationMissing())
        return;
    const int type = imagerType();
    // Times of 10 and 60 with an image count of 1 are turned down here, and with a count of 2 they
    // pass. Other exposure modes do not look at these fields.
    if (mEdited->exposureMode() == kSignalAccumulation &&
        (mEdited->firstImageTime() <= 0 || mEdited->lastImageTime() <= 0 || mEdited->samImageCount() < 2)) {
        // A series grows its exposure in steps between its first and last
        // image, so it needs two images at least.
        mStepSelector->selectStep(StepImaging);
        mStepsStack->showStep(StepImaging);
        Dialogs::warning(this, tr("Invalid Signal Accumulation Setup"),
                         tr("You need to setup the Signal Accumulation Mode before the protocol can be run."),
                         QMessageBox::Ok);
        return;
    }
    ImagerManagerIF* manager = ImagerManagerIF::instance();
    if (!manager)
        return;
    manager->imagerSettings(type);
    // This imager is only asked about its calibration; the run itself uses the one that openImager
    // returns.
    Imager* typeImager = manager->imager(type);
    if (!typeImager || !typeImager->checkCalibration(this))
        return;
    // Paper matters only if the run will end by printing the image, which takes both the report
    // step and automatic image printing. Without a checkPaper function the test is skipped.
    if (mEdited->enableReport() && mEdited->autoImagePrint() && services().checkPaper && !services().checkPaper(this))
        return;
    Imager* imager = manager->openImager(type);
    if (!imager)
        return;
    if (type == ImagerManagerIF::PendrelImagerType || type == ImagerManagerIF::NimbraImagerType) {
        // The door is read again after each Retry, so the loop ends when it is closed or when the
        // user gives another answer.
        while (imager->isDoorOpen()) {
            const QMessageBox::StandardButton answer = Dialogs::warning(
                this, tr("Door Open"),
                tr("The %1 door is open.\nClose the door. Press \"Retry\" to continue or press \"Cancel\" to stop "
                   "the run.")
                    .arg(ImagerManagerIF::imagerTypeName(type)),
                QMessageBox::Retry | QMessageBox::Cancel);
            if (answer != QMessageBox::Retry) {
                manager->closeImager(imager);
                return;
            }
        }
    }
    if (!imager->checkApplication(mEdited->application(), this)) {
        manager->closeImager(imager);
        return;
    }
    if (ImagerManagerIF::isTolvarImagerType(type) && !imager->isSimulated()) {
        // The slider is moved by hand; a simulated hood has none.
        const auto* application = dynamic_cast<const OmbrionApplication*>(mEdited->application());
        // If the application or the hood's settings are not of the expected kind, the run is given
        // up just as for a filter position that was not confirmed.
        auto* hood = dynamic_cast<TolvarSettingsAccessorIF*>(imager->settingsAccessor());
        if (!application || !hood ||
            !FilterPositionDialog::ensureFilterPosition(hood->filterPosition(application->filter()), this)) {
            manager->closeImager(imager);
            return;
        }
    }
    // From here on the imager belongs to the run, and onSMStateChanged closes it when the machine
    // ends.
    mImager = imager;

    // The old machine is destroyed first; the second reset alone would create the new one while
    // the old one still existed.
    mMachine.reset();
    mMachine.reset(new StateMachine);
    mMachine->buildStates(this, mImager, positionGel);

    mRunStatus->statusView()->showStates(mMachine.get());
    if (const Application* application = mEdited->application())
        mRunStatus->statusLine()->setStatusText(tr("Application: ") + application->name(), true);
    connect(mMachine.get(), &StateMachine::threadStateChanged, this, &ProtocolWindow::onSMStateChanged);
    connect(mMachine.get(), &StateMachine::updateProgress, this, &ProtocolWindow::onSMUpdateProgress);
    connect(mMachine.get(), &StateMachine::runStatePreconditions, this, &ProtocolWindow::onSMRunState);

    mRunControl->showControls(0);
    mRunStatus->statusLine()->setFlipVisible(false);
    mResultName = services().resultName ? services().resultName() : tr("Image");
    mRunControl->setResultFileName(mResultName);

    mLeftStack->setCurrentIndex(1);
    mRightStack->setCurrentIndex(1);
    show();
    // Playing comes last because the first state's signals lead straight into the slots here,
    // which need the connections, mMachine and the result name in place.
    mMachine->playMachine();
}

// Prepares the run page for the state the machine is about to enter. It first takes back what an
// earlier state may have left on, that is the activation clock, the flip box and the pixel
// readout, and then picks the controls, bottom page, title and grid by the kind of state. Without
// a machine the kind is -1 and the default page is used.
void ProtocolWindow::onSMRunState()
{
    mRunControl->activationControl()->stop();
    mRunStatus->statusLine()->setFlipVisible(false);
    if (mMouseTracking)
        setPixelReadout(false);

    switch (mMachine ? mMachine->currentStateKind() : -1) {
    case StateMachineState::KindActivation:
        mRunControl->showControls(1);
        mRunStatus->showBottomPage(0);
        mRunStatus->setPreviewTitle(tr("Gel Image Preview"));
        // Each run starts unmirrored: a tick from an earlier run must not
        // carry over into a result the user never chose to flip.
        mRunStatus->statusLine()->setHorizontalFlip(false);
        mRunStatus->statusLine()->setFlipVisible(true);
        drawAlignmentGrid(false);
        break;
    case StateMachineState::KindPositioning: {
        mRunControl->showControls(2);
        mRunStatus->showBottomPage(1);
        clearPreview();
        mRunStatus->setPreviewTitle(tr("Live View"));
        // The user's stored choice sets both the box and the grid, so that the two agree from the
        // start.
        const bool grid = FKSettings().showAlignmentGrid();
        mRunControl->positionControl()->setGridChecked(grid);
        drawAlignmentGrid(grid);
        break;
    }
    case StateMachineState::KindImaging:
        // The picture of the state before must not stand under the title of an exposure.
        clearPreview();
        drawAlignmentGrid(false);
        if (mEdited->exposureMode() == kSignalAccumulation) {
            mRunControl->showControls(4);
            mRunStatus->showBottomPage(2);
            mRunStatus->setPreviewTitle(QString());
            // Only the preview of a series can be zoomed and read by the pixel; the check at the
            // top of this method turns that off when the next state begins.
            setPixelReadout(true);
        } else {
            mRunControl->showControls(3);
            mRunStatus->showBottomPage(0);
            mRunStatus->setPreviewTitle(tr("Exposure Preview"));
        }
        break;
    default:
        mRunControl->showControls(0);
        mRunStatus->showBottomPage(0);
        mRunStatus->setPreviewTitle(tr("Gel Image Preview"));
        drawAlignmentGrid(false);
        break;
    }
}

// Switches the readout, zoom, scroll bars and zoom buttons together. The unique connection keeps a
// repeated call from reporting each mouse move twice, and mMouseTracking tells onSMRunState that
// there is something to switch off.
void ProtocolWindow::setPixelReadout(bool on)
{
    mMouseTracking = on;
    ImageZoomViewWidget* view = previewView();
    if (on)
        connect(view, &ImageZoomViewWidget::mouseMoved, this, &ProtocolWindow::onMouseMoved, Qt::UniqueConnection);
    else
        disconnect(view, &ImageZoomViewWidget::mouseMoved, this, &ProtocolWindow::onMouseMoved);
    view->zoomLocked = !on;
    view->setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(on ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    mRunStatus->setZoomButtonsVisible(on);
}

// Takes ownership of the record. A preview or result that is used is released from it to its new
// owner, and whatever is left is freed when the method returns.
void ProtocolWindow::onSMUpdateProgress(StateProgressUpdate* update)
{
    std::unique_ptr<StateProgressUpdate> record(update);
    if (!record)
        return;
    if (record->restartClock)
        mRunControl->updateProgress();
    // A progress of 12.5 starts a countdown with that value and the record's message, while 0
    // marks the progress as complete. A record that hides progress is tested first, so its value
    // does not matter.
    ImagingControlWidget* imaging = mRunControl->imagingControl();
    if (record->hidesProgress())
        imaging->hideProgress();
    else if (record->progress > 0.0f)
        imaging->startCountdown(record->progress, record->message);
    else
        imaging->completeProgress();

    // The ticked box mirrors each preview as it arrives; onHorizontalFlip deals with the one
    // already on screen.
    if (record->preview) {
        if (mRunStatus->statusLine()->isHorizontalFlip())
            OstrelNative::ImageTools(record->preview.get()).flipHorizontal();
        showPreviewImage(record->preview.release());
    }

    if (record->result) {
        // A single exposure replaces any earlier result, which is freed first. An image of a
        // series joins the candidates as long as the user has not chosen.
        if (mEdited->exposureMode() != kSignalAccumulation) {
            delete mResultDocument;
            mResultDocument = createResultDocument(record->result.release());
            // showPreviewImage takes over what it is given, so it gets a new RawImage and not the
            // document's own. createResultDocument has already mirrored the pixels, so they are
            // not flipped again here.
            if (ScanImage* image = mResultDocument->channelImage(0))
                showPreviewImage(new OstrelNative::RawImage(*image->rawImage(), true));
            mResultDocument->setName(mResultName);
        } else if (!mSamChoiceMade) {
            addSamCandidate(record->result.release(), record->lastInSeries);
        }
        // An image of a series after the user's choice is freed with the record.
    }
    if (record->stopClock)
        mRunControl->activationControl()->stop();
}

// Wraps one image of a series as a candidate for the user to choose. With the result name "Image"
// and an exposure of 2.5 the document is called "Image_Exposure_2.5sec". The window owns it
// through mSamDocuments until the choice is made or the run ends.
void ProtocolWindow::addSamCandidate(ScanImage* image, bool lastInSeries)
{
    ScanDataItem* document = createResultDocument(image);
    document->setName(tr("%1_Exposure_%2sec")
                          .arg(mResultName, QString::number(exposureSeconds(document->channelImage(0), 0.0), 'f', 1)));
    mSamDocuments.append(document);
    if (RunSamListWidget* list = mRunStatus->samList())
        list->addImage(document);
    SamControlWidget* control = mRunControl->samControl();
    // The first candidate is enough to go on with, so the user need not wait for the rest of the
    // series.
    control->setContinueEnabled(true);
    if (lastInSeries)
        control->finishAccumulation();
}

// Turns an acquired image into a document with the protocol's colours, display range and settings.
// The caller owns the returned document and must hand it on or delete it.
ScanDataItem* ProtocolWindow::createResultDocument(ScanImage* image)
{
    auto* document = new ScanDataItem(tr("New file"));
    // Mirroring comes before the gel area search and the transform, so both work on the pixels the
    // document keeps.
    if (mRunStatus->statusLine()->isHorizontalFlip())
        OstrelNative::ImageTools(image->rawImage()).flipHorizontal();
    const int channel = document->addChannel(image);
    ScanChannelData* data = document->channelData(channel);
    data->setColormap(mEdited->colorString());

    const OstrelNative::RawImage& raw = *image->rawImage();
    // For NimbraImagerType the display range is worked out from the gel area alone. If the area
    // found is empty, or for another imager, the whole image is used.
    std::unique_ptr<OstrelNative::ImageTransform> transform;
    if (imagerType() == ImagerManagerIF::NimbraImagerType) {
        const OstrelNative::PixelRect area = OstrelNative::GelAreaFinder(raw).findGelArea(0);
        if (area.width() > 0 && area.height() > 0)
            transform.reset(new OstrelNative::ImageTransform(raw, area));
    }
    if (!transform)
        transform.reset(new OstrelNative::ImageTransform(raw));
    OstrelNative::ImageTransformParameters parameters = transform->parameters();
    parameters.highlightSaturated = mEdited->showSaturatedPixels();
    data->transform = parameters;

    document->setDisplaySettings(DisplaySettings());
    document->setProtocolSettings(mEdited.get());
    document->undoStack()->setBaseUnsaved(true);
    return document;
}

// Having no result, or one that already has lane frames, counts as success, so a repeated call
// does not detect lanes twice. Bands are searched only in the frame just found; a frame id of -1
// means that lane detection failed and errorText applies.
bool ProtocolWindow::detectResultLanes(QString& errorText)
{
    ScanDataItem* document = mResultDocument;
    if (!document || document->hasLaneFrames())
        return true;
    LaneAndBandController* controller = document->laneAndBandController();
    const int32_t frameId = controller->detectLanes(errorText, nullptr);
    if (frameId == -1)
        return false;
    controller->detectBands(*mEdited, frameId, -1, nullptr);
    return true;
}

// Analyses every lane frame of the result even after one has failed, and returns true only if none
// failed. Having no result also gives true.
bool ProtocolWindow::analyzeResultMolecularWeights(QString& errorText)
{
    ScanDataItem* document = mResultDocument;
    if (!document)
        return true;
    LaneAndBandManager* manager = document->laneAndBandManager();
    LaneAndBandController* controller = document->laneAndBandController();
    // The ids are collected first and each frame is looked up again in its turn, so no frame
    // pointer is kept from one analysis to the next.
    QList<int32_t> frameIds;
    for (int i = 0; i < manager->laneFrameCount(); ++i)
        frameIds.append(manager->laneFrame(i)->id());
    bool ok = true;
    for (int32_t frameId : frameIds) {
        const OstrelNative::LaneFrame* frame = manager->findLaneFrame(frameId);
        if (!frame)
            continue;
        const OstrelNative::Standard standard = StandardsManager::standard(mEdited->standardName());
        QString error;
        if (!controller->analyzeMolecularWeight(*frame, mEdited->standardLanes(), standard,
                                                mEdited->interpolationMethod(), error)) {
            // Only the first error is reported: if the second and third of three frames fail,
            // errorText holds the message for the second.
            if (ok)
                errorText = error;
            ok = false;
        }
    }
    return ok;
}

// Takes ownership of the image and shows it with a display range that suits the current state. A
// null image leaves the preview as it is.
void ProtocolWindow::showPreviewImage(OstrelNative::RawImage* image)
{
    std::unique_ptr<OstrelNative::RawImage> owned(image);
    if (!owned)
        return;
    ImageZoomViewWidget* view = previewView();
    view->setImage(owned.get(), 0.0f, 0.0f, false);
    applyColormap(view);
    // The assignment frees the picture shown before, so the view has to be given the new one
    // first.
    mPreviewImage = std::move(owned);

    const int kind = mMachine ? mMachine->currentStateKind() : -1;
    const bool accumulation = mEdited->exposureMode() == kSignalAccumulation;
    OstrelNative::ImageTransformParameters parameters = view->imageTransform();
    // Activation images and the first candidate of a series start from a fixed range. Live views
    // and single exposures get a range worked out from the picture. Later candidates match neither
    // branch and keep the transform that the view reports.
    if (kind == StateMachineState::KindActivation || mSamDocuments.size() == 1) {
        parameters.lowFraction = 0.0f;
        parameters.highFraction = 0.33f;
        parameters.gamma = 1.0;
    } else if (kind == StateMachineState::KindPositioning || (kind == StateMachineState::KindImaging && !accumulation)) {
        const OstrelNative::ImageTransform automatic(*mPreviewImage);
        parameters.lowFraction = automatic.lowFraction();
        parameters.highFraction = automatic.highFraction();
        parameters.gamma = automatic.gamma();
    }
    // Saturated pixels are not marked during activation and positioning and are marked throughout
    // a series; otherwise the protocol's setting decides.
    if (kind == StateMachineState::KindActivation || kind == StateMachineState::KindPositioning)
        parameters.highlightSaturated = false;
    else if (kind == StateMachineState::KindImaging && accumulation)
        parameters.highlightSaturated = true;
    else
        parameters.highlightSaturated = mEdited->showSaturatedPixels();
    view->setImageTransform(parameters);
}

void ProtocolWindow::applyColormap(ImageZoomViewWidget* view)
{
    if (view)
        view->setImageColormap(OstrelNative::makeStandardColormapByName(mEdited->colorString().toStdString()));
}

// Puts a candidate into the preview, with a title such as "Displaying Image: 2.5 sec". An id that
// matches no candidate changes nothing.
void ProtocolWindow::showSamImage(qint64 scanId)
{
    ScanDataItem* document = findSamDocument(scanId);
    if (!document || !document->channelImage(0))
        return;
    ScanImage* image = document->channelImage(0);
    showPreviewImage(new OstrelNative::RawImage(*image->rawImage(), true));
    mRunStatus->setPreviewTitle(
        tr("Displaying Image: %1 sec").arg(QString::number(exposureSeconds(image, 0.0), 'f', 1)));
    mRunControl->samControl()->attachImageView();
}

// Gives null for an unknown id, which callers must test. The document still belongs to
// mSamDocuments.
ScanDataItem* ProtocolWindow::findSamDocument(qint64 scanId) const
{
    for (ScanDataItem* document : mSamDocuments) {
        if (document->scanId() == scanId)
            return document;
    }
    return nullptr;
}

// Clears the scene before it draws, so a call with false erases the grid and repeated calls do not
// pile up grids. Any other item placed in this scene is deleted as well.
void ProtocolWindow::drawAlignmentGrid(bool on)
{
    ImageZoomViewWidget* view = previewView();
    if (QGraphicsScene* scene = view->scene()) {
        // The loop deletes each item of this list, which works only while no item is the child of
        // another: deleting a parent would also delete children that are still to come in the
        // list.
        const QList<QGraphicsItem*> items = scene->items();
        for (QGraphicsItem* item : items) {
            scene->removeItem(item);
            delete item;
        }
    }
    if (!on || !mImager || !view->scene())
        return;
    // The grid is measured in pixels of a 1392 by 1040 picture. The outermost rectangle starts at
    // 50, 50 and is 1392 - 100 + 1 = 1293 wide and 941 high; the innermost starts at 300, 300 and
    // measures 793 by 441.
    const int width = 1392;
    const int height = 1040;
    // Before the first live picture arrives the view has no extent, so it gets one from 0, 0 to
    // 1391, 1039 for the grid to lie in.
    if (!view->hasImage()) {
        view->setImageRect(QRect(QPoint(0, 0), QPoint(width - 1, height - 1)));
        view->fitInWindow();
    }
    // Hairlines: the grid stays one screen pixel wide when the preview zooms in.
    for (int d = 50; d <= 300; d += 50)
        view->scene()->addRect(d, d, width - 2 * d + 1, height - 2 * d + 1, QPen(Qt::blue, 0));
    // The centre is 696, 520, so the red cross runs from 686 to 706 across and from 510 to 530
    // down.
    const int x = width / 2;
    const int y = height / 2;
    view->scene()->addLine(x - 10, y, x + 10, y, QPen(Qt::red, 0));
    view->scene()->addLine(x, y - 10, x, y + 10, QPen(Qt::red, 0));
}

// Ends the current state early and, in a series, also settles which candidate is kept. With three
// candidates and the second one selected, the second becomes mResultDocument and the first and
// third are deleted.
void ProtocolWindow::onSkipAndContinue()
{
    if (mMachine)
        mMachine->skipStateAndContiune();
    if (mEdited->exposureMode() != kSignalAccumulation || mSamChoiceMade)
        return;
    // The chosen candidate becomes the result; the window deletes every other
    // one here, once, and takes no candidate after this.
    RunSamListWidget* list = mRunStatus->samList();
    // With nothing selected this is null: all candidates are then deleted and mResultDocument
    // stays as it was.
    ScanDataItem* chosen = list ? findSamDocument(list->currentImageId()) : nullptr;
    QList<ScanDataItem*> others = mSamDocuments;
    // Emptied before the list widget is cleared, so a lookup by id made during the clearing finds
    // nothing instead of a document about to be deleted.
    mSamDocuments.clear();
    others.removeAll(chosen);
    if (chosen) {
        delete mResultDocument;
        mResultDocument = chosen;
    }
    if (list)
        list->clear();
    qDeleteAll(others);
    // From now on onSMUpdateProgress drops further images of the series, until startRun resets the
    // flag.
    mSamChoiceMade = true;
}

// Only tells the machine to stop; closing the imager and returning to the editor follow in
// onSMStateChanged once it reports the stop. A cancel 150 ms after the click that began the run is
// ignored, one after 250 ms is carried out.
void ProtocolWindow::onRunCanceled()
{
    if (mRunTimer.isValid() && mRunTimer.elapsed() < kCancelGraceMs)
        return;
    mRunControl->activationControl()->stop();
    mRunControl->samControl()->finishAccumulation();
    if (mMachine)
        mMachine->stopMachine();
}

void ProtocolWindow::onHorizontalFlip()
{
    ImageZoomViewWidget* view = previewView();
    if (!view->image())
        return;
    // The mirroring is done on a separate image, because showPreviewImage sets its argument in the
    // view and then frees the one shown until now.
    auto* copy = new OstrelNative::RawImage(*view->image(), true);
    OstrelNative::ImageTools(copy).flipHorizontal();
    showPreviewImage(copy);
}

// Shows the pixel under the mouse in the status bar. The value is read from the selected
// candidate's document and not from the picture in the view, so without candidates there is
// nothing to show.
void ProtocolWindow::onMouseMoved(float x, float y)
{
    StatusBar* statusBar = mMainWindow ? mMainWindow->appStatusBar() : nullptr;
    RunSamListWidget* list = mRunStatus->samList();
    if (!statusBar || mSamDocuments.isEmpty() || !list)
        return;
    ScanDataItem* document = findSamDocument(list->currentImageId());
    ScanImage* image = document ? document->channelImage(0) : nullptr;
    if (!image)
        return;
    const int px = static_cast<int>(x);
    const int py = static_cast<int>(y);
    // The signs are tested on the floats because the cast rounds towards zero: an x of -0.5
    // becomes 0 and would pass for the first column.
    if (x < 0.0f || y < 0.0f || px >= image->width() || py >= image->height()) {
        statusBar->clearMousePosition();
        return;
    }
    const OstrelNative::RawImageConstClaim claim(*image->rawImage());
    statusBar->showMousePosition(
        px, py, tr("%1 %2").arg(claim.pixel(px, py), 6, 10, QLatin1Char(' ')).arg(image->units()));
}

// Every run ends here, whether the machine has finished (MachineIdle) or was stopped
// (MachineStopped); other states are ignored. The imager is closed and the preview cleared before
// the result is handed over, and the editor comes back after that.
void ProtocolWindow::onSMStateChanged(EStateMachineThreadState state)
{
    if (state != MachineStopped && state != MachineIdle)
        return;
    mRunStatus->statusView()->refresh();

    if (ImagerManagerIF* manager = ImagerManagerIF::instance(); manager && mImager)
        manager->closeImager(mImager);
    mImager = nullptr;
    clearPreview();

    DocumentWindow* opened = nullptr;
    if (state == MachineIdle) {
        ScanImage* image = mResultDocument ? mResultDocument->channelImage(0) : nullptr;
        // Only exposure mode 0 stores the time of its result for later use. The other modes, and a
        // result without an image or a recorded time, store -1.
        mEdited->setPreviousExposure(mEdited->exposureMode() == 0 ? static_cast<float>(exposureSeconds(image, -1.0))
                                                                  : -1.0f);
        if (mResultDocument) {
            ScanDataItem* document = mResultDocument;
            // The member is cleared before the hand-over, so nothing in this window can free a
            // document that the main window has taken. If no document window comes of it, the
            // document is deleted here.
            mResultDocument = nullptr;
            if (mMainWindow)
                opened = mMainWindow->createDocumentWindow(document, false, true);
            if (!opened)
                delete document;
        } else {
            Dialogs::warning(this, productName(), tr("Imaging failed: no image was acquired."), QMessageBox::Ok);
        }
    } else {
        delete mResultDocument;
        mResultDocument = nullptr;
    }
    // Candidates still in the list were not chosen, so they go with the run.
    deleteSamDocuments();
    // The accumulation list names candidates that are gone now.
    mRunStatus->showBottomPage(0);

    mLeftStack->setCurrentIndex(0);
    mRightStack->setCurrentIndex(0);
    // The previous exposure in the record may have changed during the run, while the page was
    // hidden.
    mStepsStack->refreshCurrentPage();

    // Output waits until the editor is back in view, and it needs the document window that was
    // just opened.
    if (opened && mEdited->enableReport())
        endRunOutput(opened);
}

// Gives one kind of output per run: printing the image comes before printing the report, and
// showing the report is what remains when neither is set.
void ProtocolWindow::endRunOutput(DocumentWindow* window)
{
    if (!services().reportOutput)
        return;
    if (mEdited->autoImagePrint())
        services().reportOutput(window, OutputPrintImage);
    else if (mEdited->autoPrint())
        services().reportOutput(window, OutputPrintReport);
    else
        services().reportOutput(window, OutputShowReport);
}

// The view lets go of its image before the window frees the one it holds.
void ProtocolWindow::clearPreview()
{
    if (mRunStatus)
        mRunStatus->previewView()->clearImage();
    mPreviewImage.reset();
}

void ProtocolWindow::deleteSamDocuments()
{
    // Clearing the list after the deletion leaves no stale pointers for findSamDocument, and a
    // second call finds nothing to delete.
    qDeleteAll(mSamDocuments);
    mSamDocuments.clear();
}
