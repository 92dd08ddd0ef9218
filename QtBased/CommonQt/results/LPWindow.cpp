/*
 * Builds a tool window around a lane plot and switches it between two pages, the plot at index 0
 * and a centred message at index 1. Zoom and option clicks go to the plot's controller, which
 * reports back through emptyDisplay and rfChange; these set the title, the page and the read-out.
 * Option clicks also reach slots here that store them in FKSettings, from which the tool bar of
 * the next window is filled. The constructor has to make the plot and the tool bar before the
 * layout, and all controls before the connections, because the later steps use widgets made
 * earlier.
 */
#include "results/LPWindow.h"

#include "results/BandAttributes.h"
#include "results/LPController.h"
#include "results/LPWidget.h"

#include "document/LaneAndBandManager.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "settings/FKSettings.h"
#include "widgets/ApplicationWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QSignalBlocker>
#include <QSizePolicy>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

LPWindow::LPWindow(ApplicationWindow* applicationWindow, QWidget* parent)
    : ToolbarWidget(parent, Qt::Tool), mMessageText(tr("No lane profile available")),
      mApplicationWindow(applicationWindow)
{
    // Closing the window destroys it, so a pointer to it must not be used after a close.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("LaneProfileWindow"));
    setWindowIcon(QIcon(QStringLiteral(":/commonQt/LaneProfile.png")));
    setWindowTitle(tr("Lane Profile"));

    mPlot = new LPWidget(applicationWindow, this, false, this);
    buildToolBar();
    buildLayout();
    connectControls();
    // Wide enough for the whole tool bar.
    resize(std::max(900, sizeHint().width()), 420);

    // With an active document the plot page, which is already current, stays and only the title is
    // set. Otherwise showMessage turns to the message page and disables the options.
    if (applicationWindow && applicationWindow->activeDocumentWindow())
        onEmptyDisplay(false, mPlot->controller()->laneNumber());
    else
        showMessage(mMessageText);
}

LPWindow::~LPWindow() = default;

void LPWindow::buildToolBar()
{
    // The check boxes and the combo box start from the stored settings. This happens before
    // connectControls, so restoring them triggers no slot.
    const FKSettings settings;
    mToolBar = new QToolBar(this);
    mZoomIn = mToolBar->addAction(QIcon(QStringLiteral(":/commonQt/ZoomIn.png")), QStringLiteral("+"));
    mZoomIn->setToolTip(tr("Zoom in"));
    mZoomIn->setShortcut(QKeySequence(Qt::CTRL + Qt::Key_Plus));
    mZoomOut = mToolBar->addAction(QIcon(QStringLiteral(":/commonQt/ZoomOut.png")), QStringLiteral("-"));
    mZoomOut->setToolTip(tr("Zoom out"));
    mZoomOut->setShortcut(QKeySequence(Qt::CTRL + Qt::Key_Minus));
    mToolBar->addSeparator();

    auto* row = new QWidget(mToolBar);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->addSpacing(5);
    mScaling = new QCheckBox(tr("Scale to fit graph "), row);
    mScaling->setToolTip(tr("Scale vertical axis to fit graph into window"));
    mScaling->setChecked(settings.laneProfileLocalScaling());
    rowLayout->addWidget(mScaling);
    rowLayout->addSpacing(5);
    mBackground = new QCheckBox(tr("Include Background"), row);
    mBackground->setToolTip(tr("Include the lane background in the intensity trace"));
    mBackground->setChecked(settings.includeLaneBackground());
    rowLayout->addWidget(mBackground);
    rowLayout->addSpacing(10);
    mToolBar->addWidget(row);
    mToolBar->addSeparator();

    mAttributeLabel = new QLabel(tr("Identify Bands by:"), mToolBar);
    mToolBar->addWidget(mAttributeLabel);
    mAttributes = new QComboBox(mToolBar);
    // There may be no application window or no active document. The titles are then built from a
    // null manager, and refreshForDocument can replace them later.
    ScanDataItem* document =
        mApplicationWindow ? mApplicationWindow->documentOf(mApplicationWindow->activeDocumentWindow()) : nullptr;
    mAttributes->addItems(BandAttributes(document ? document->laneAndBandManager() : nullptr).shortTitles());
    // The setting holds a position in this list, so it can only be applied once the items are
    // there; an empty combo box has no entry to select.
    mAttributes->setCurrentIndex(settings.laneProfileBandAttribute());
    mToolBar->addWidget(mAttributes);

    // An empty widget that expands sideways takes up the spare width, which keeps the controls
    // together at the left.
    auto* spacer = new QWidget(mToolBar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    mToolBar->addWidget(spacer);
}

void LPWindow::buildLayout()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(mToolBar);

    // The order in which the pages are added fixes their indexes. The first one added becomes
    // current, so the window starts on the plot page, and other methods test for index 1 to
    // recognise the message page.
    mPages = new QStackedWidget(this);
    auto* profilePage = new QWidget(mPages);
    auto* profileLayout = new QVBoxLayout(profilePage);
    profileLayout->setContentsMargins(0, 3, 3, 1);
    profileLayout->addWidget(mPlot);
    mPages->addWidget(profilePage);

    auto* messagePage = new QWidget(mPages);
    auto* messageLayout = new QGridLayout(messagePage);
    mMessage = new QLabel(messagePage);
    // Four expanding spacers, above, left, right and below, hold the label in the middle cell of a
    // 3 by 3 grid at any window size.
    messageLayout->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Expanding), 0, 1);
    messageLayout->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 0);
    messageLayout->addWidget(mMessage, 1, 1, Qt::AlignCenter);
    messageLayout->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 2);
    messageLayout->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Expanding), 2, 1);
    mPages->addWidget(messagePage);
    layout->addWidget(mPages, 1);

    mStatusBar = new QStatusBar(this);
    mStatusBar->setSizeGripEnabled(false);
    // The empty label takes the stretch, and the read-out is added as a permanent widget, so
    // temporary status messages do not cover it.
    mStatusBar->addWidget(new QLabel(mStatusBar), 1);
    auto* readout = new QWidget(mStatusBar);
    auto* readoutLayout = new QHBoxLayout(readout);
    readoutLayout->setContentsMargins(0, 0, 0, 0);
    readoutLayout->setSpacing(0);
    readoutLayout->addWidget(new QLabel(tr("Rf: "), readout));
    mRfValue = new QLabel(readout);
    mRfValue->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The minimum widths keep the read-out from shifting when the values are cleared or change
    // length.
    mRfValue->setMinimumWidth(30);
    readoutLayout->addWidget(mRfValue);
    mIntensityCaption = new QLabel(tr("Int: "), readout);
    readoutLayout->addWidget(mIntensityCaption);
    mIntensityValue = new QLabel(readout);
    mIntensityValue->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    mIntensityValue->setMinimumWidth(40);
    readoutLayout->addWidget(mIntensityValue);
    mStatusBar->addPermanentWidget(readout);
    layout->addWidget(mStatusBar, 0, Qt::AlignBottom);
}

void LPWindow::connectControls()
{
    // clicked and activated fire on user action only, not on setChecked or setCurrentIndex, so
    // filling the controls from code neither redraws nor writes settings. Slots run in the order
    // they are connected, so the controller hears of a change before it is stored.
    LPController* controller = mPlot->controller();
    connect(mScaling, &QCheckBox::clicked, controller, &LPController::onToggleScaling);
    connect(mScaling, &QCheckBox::clicked, this, &LPWindow::onScalingCheckBoxTriggered);
    connect(mZoomIn, &QAction::triggered, controller, &LPController::onZoomIn);
    connect(mZoomOut, &QAction::triggered, controller, &LPController::onZoomOut);
    connect(mAttributes, qOverload<int>(&QComboBox::activated), controller, &LPController::onDisplayBandAttribute);
    connect(mAttributes, qOverload<int>(&QComboBox::activated), this, &LPWindow::onShowBandAttributeIndexChanged);
    connect(mBackground, &QCheckBox::clicked, controller, &LPController::onIncludeBackground);
    connect(mBackground, &QCheckBox::clicked, this, &LPWindow::onIncludeBackgroundCBTriggered);
    if (mApplicationWindow)
        // By name: the document window's class lives above this layer.
        connect(mApplicationWindow, SIGNAL(activeDocumentChanged(DocumentWindow*,DocumentWindow*)), controller,
                SLOT(onActiveDocumentWindowChanged(DocumentWindow*,DocumentWindow*)));
    // This is the way back from the controller: it decides when there is a lane to show, and the
    // window only follows.
    connect(controller, &LPController::emptyDisplay, this, &LPWindow::onEmptyDisplay);
    connect(controller, &LPController::rfChange, this, &LPWindow::onRfChanged);
}

// Covers the options that make sense only with a profile on show. The zoom actions are not
// touched.
void LPWindow::setOptionsEnabled(bool on)
{
    mScaling->setEnabled(on);
    mBackground->setEnabled(on);
    mAttributeLabel->setEnabled(on);
    mAttributes->setEnabled(on);
}

// A lane number is used only when the display is not empty. Moving from one lane to another
// changes just the title, because the plot page is already current.
void LPWindow::onEmptyDisplay(bool empty, int laneNumber)
{
    if (empty) {
        setWindowTitle(tr("Lane Profile"));
        showMessage(mMessageText);
        return;
    }
    setWindowTitle(tr("Lane Profile - Lane %1").arg(laneNumber));
    if (mPages->currentIndex() == 1) {
        mPages->setCurrentIndex(0);
        setOptionsEnabled(true);
    }
}

// The text is set on every call, but the options are disabled and the read-out cleared only on the
// change to the message page. onEmptyDisplay reverses the page and the options; the read-out stays
// blank until the next rfChange.
void LPWindow::showMessage(const QString& text)
{
    mMessage->setText(text);
    if (mPages->currentIndex() != 1) {
        mPages->setCurrentIndex(1);
        setOptionsEnabled(false);
        mRfValue->clear();
        mIntensityValue->clear();
    }
}

void LPWindow::onRfChanged(float rf, int intensity)
{
    // A negative relative front means there is no position to report and blanks both fields. Zero
    // is a valid position and is shown as 0.00, while 0.456 is shown as 0.46.
    if (rf >= 0.0f) {
        mRfValue->setText(QStringLiteral("%1").arg(static_cast<double>(rf), 0, 'f', 2));
        mIntensityValue->setText(QString::number(intensity));
    } else {
        mRfValue->clear();
        mIntensityValue->clear();
    }
}

void LPWindow::onScalingCheckBoxTriggered(bool on)
{
    FKSettings().setLaneProfileLocalScaling(on);
}

void LPWindow::onIncludeBackgroundCBTriggered(bool on)
{
    FKSettings().setIncludeLaneBackground(on);
}

void LPWindow::onShowBandAttributeIndexChanged(int index)
{
    FKSettings().setLaneProfileBandAttribute(index);
}

// Titles depend on the document, so the list is rebuilt while the chosen position is kept. A null
// manager is allowed: the list is still refilled, but the intensity caption stays as it was.
void LPWindow::refreshForDocument(LaneAndBandManager* manager)
{
    {
        const QSignalBlocker blocker(mAttributes);
        // Read the index before clear(), which resets it to -1. The blocker hides these passing
        // changes from listeners until the old position is back.
        const int current = mAttributes->currentIndex();
        mAttributes->clear();
        mAttributes->addItems(BandAttributes(manager).shortTitles());
        mAttributes->setCurrentIndex(current);
    }
    ScanDataItem* document = manager ? manager->document() : nullptr;
    if (!document)
        return;
    // The caption takes its units from the first channel.
    const ScanImage* image = document->channelImage(0);
    // An image without units keeps the plain caption rather than a bare ": ".
    if (image && !image->units().isEmpty())
        mIntensityCaption->setText(QStringLiteral("%1: ").arg(image->units()));
    else
        mIntensityCaption->setText(tr("Int: "));
}

QRect LPWindow::snapshotRect() const
{
    // On the message page there is no profile to capture, which the empty rectangle tells the
    // caller.
    if (!mPlot || mPages->currentIndex() == 1)
        return QRect();
    // This QRect constructor takes inclusive corners, hence each -1. In a 900 by 420 window with a
    // tool bar of 30 and a status bar of 20, the corners are (0, 30) and (899, 399), an area of
    // 900 by 370 between the bars.
    return QRect(QPoint(0, mToolBar->height()), QPoint(width() - 1, height() - mStatusBar->height() - 1));
}

void LPWindow::setSnapshotMode(bool on)
{
    mPlot->controller()->setSnapshotMode(on);
}
