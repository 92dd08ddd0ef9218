/*
 * Builds the analysis panel and passes document changes and tool bar commands on to its two
 * tables. The tab bar's index, 0 for lanes and bands and 1 for volumes, decides which table a
 * command goes to. Showing the panel or changing the tab attaches a table; a table asks for its
 * own page or the message page through showPage, and onShowPage() raises that page and switches
 * the actions to match. While the panel is hidden, document changes are ignored, and onShown()
 * looks up the active document again.
 */
#include "results/DataTableWidget.h"

#include "results/DataTableSettingsDialog.h"
#include "results/MultiLaneTableWidget.h"
#include "results/TableExport.h"
#include "results/VolumeTableWidget.h"

#include "document/ScanDataItem.h"
#include "widgets/ApplicationWindow.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolBar>
#include <QVBoxLayout>

DataTableWidget::DataTableWidget(ApplicationWindow* applicationWindow, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), mApplicationWindow(applicationWindow)
{
    setWindowTitle(tr("Analysis Table"));
    buildToolBar();
    buildUi();
    // By signature: the document window is only declared at this layer.
    if (applicationWindow)
        connect(applicationWindow, SIGNAL(activeDocumentChanged(DocumentWindow*, DocumentWindow*)), this,
                SLOT(onActiveDocumentWindowChanged(DocumentWindow*, DocumentWindow*)));
}

DataTableWidget::~DataTableWidget() = default;

void DataTableWidget::buildToolBar()
{
    mToolBar = new QToolBar(this);
    mToolBar->setIconSize(QSize(16, 16));
    // The actions belong to the panel, which deletes them; the tool bar just displays them.
    auto add = [this](const QString& text, const QString& icon, const QString& tip) {
        auto* action = new QAction(QIcon(icon), text, this);
        action->setToolTip(tip);
        mToolBar->addAction(action);
        return action;
    };
    mSettingsAction = add(tr("Settings"), QStringLiteral(":/commonQt/DisplayOptions.png"), tr("Display data options"));
    connect(mSettingsAction, &QAction::triggered, this, &DataTableWidget::onSettings);
    mOrientationAction = add(tr("Lane Orientation"), QStringLiteral(":/commonQt/ChangeOrientation.png"),
                             tr("Change analysis table orientation"));
    mOrientationAction->setWhatsThis(tr("Show the analysis data from left to right or from top to bottom."));
    connect(mOrientationAction, &QAction::triggered, this, &DataTableWidget::onHorizVertical);
    mCopyAction = add(tr("Copy"), QStringLiteral(":/commonQt/CopyToClipboard.png"),
                      tr("Copy analysis table to the clipboard"));
    connect(mCopyAction, &QAction::triggered, this, &DataTableWidget::onCopyLanes);
    mExportAction = add(tr("Export"), QStringLiteral(":/commonQt/ExportFile.png"), tr("Export analysis table to a file"));
    connect(mExportAction, &QAction::triggered, this, &DataTableWidget::onExportToFile);
    mSpreadsheetAction = add(tr("Spreadsheet"), QStringLiteral(":/commonQt/ExportExcel.png"),
                             tr("Export analysis table to Excel"));
    connect(mSpreadsheetAction, &QAction::triggered, this, &DataTableWidget::onExportExcel);
    // setActionsEnabled() repeats this test, or enabling the other actions would bring this one
    // back.
    if (!isExcelAvailable())
        mSpreadsheetAction->setEnabled(false);

    // An expanding empty widget takes the spare width and pushes Hide to the far end.
    auto* stretch = new QWidget(mToolBar);
    stretch->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    mToolBar->addWidget(stretch);

    mHideAction = add(tr("Hide"), QStringLiteral(":/commonQt/CloseWindowIcon.png"), tr("Hide analysis table"));
    connect(mHideAction, &QAction::triggered, this, &DataTableWidget::hideWidget);
}

void DataTableWidget::buildUi()
{
    mPages = new QStackedWidget(this);
    mLaneTable = new MultiLaneTableWidget(mApplicationWindow, mPages);
    mVolumeTable = new VolumeTableWidget(mApplicationWindow, mPages);

    auto* messagePage = new QWidget(mPages);
    messagePage->setBackgroundRole(QPalette::Light);
    messagePage->setAutoFillBackground(true);
    mMessage = new QLabel(messagePage);
    auto* messageRow = new QHBoxLayout;
    messageRow->addStretch();
    messageRow->addWidget(mMessage);
    messageRow->addStretch();
    auto* messageLayout = new QVBoxLayout(messagePage);
    messageLayout->addStretch();
    messageLayout->addLayout(messageRow);
    messageLayout->addStretch();

    // The order has to match EWhichPage, because onShowPage() uses the page value as the stack
    // index: 0 lanes, 1 volumes, 2 message.
    mPages->addWidget(mLaneTable);
    mPages->addWidget(mVolumeTable);
    mPages->addWidget(messagePage);

    mTabBar = new QTabBar(this);
    mTabBar->setShape(QTabBar::TriangularSouth);
    mTabBar->addTab(tr("Lane And Band Table"));
    mTabBar->addTab(tr("   Volume Table    "));

    mScrollBar = new QScrollBar(Qt::Horizontal, this);
    auto* corner = new QWidget(this);
    corner->setFixedSize(16, 16);
    corner->setBackgroundRole(QPalette::Window);
    corner->setAutoFillBackground(true);

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(0);
    bottom->addWidget(mTabBar);
    bottom->addSpacing(5);
    bottom->addWidget(mScrollBar, 1);
    bottom->addWidget(corner);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(mToolBar);
    layout->addWidget(mPages, 1);
    layout->addLayout(bottom);

    connect(mLaneTable, &MultiLaneTableWidget::showPage, this, &DataTableWidget::onShowPage);
    connect(mVolumeTable, &VolumeTableWidget::showPage, this, &DataTableWidget::onShowPage);
    // Connected after the tabs are added: the first addTab() makes its tab current and emits
    // currentChanged, which would attach the lane table before the panel is shown.
    connect(mTabBar, &QTabBar::currentChanged, this, &DataTableWidget::onTabCurrentChanged);
}

// Hide is left out, so the panel can be closed while the message page is up.
void DataTableWidget::setActionsEnabled(bool on)
{
    for (QAction* action : {mOrientationAction, mSettingsAction, mCopyAction, mExportAction})
        action->setEnabled(on);
    mSpreadsheetAction->setEnabled(on && isExcelAvailable());
    mScrollBar->setEnabled(on);
}

// show() and hide() both end in this virtual call, so overriding it catches either. The widget's
// own state changes first, then the table is attached or detached.
void DataTableWidget::setVisible(bool visible)
{
    QWidget::setVisible(visible);
    if (visible)
        onShown();
    else
        onHidden();
}

void DataTableWidget::onShown()
{
    mShown = true;
    DocumentWindow* window = mApplicationWindow ? mApplicationWindow->activeDocumentWindow() : nullptr;
    ScanDataItem* document = window ? mApplicationWindow->documentOf(window) : nullptr;
    if (document) {
        int tab = mTabBar->currentIndex();
        // Moves to the other tab when the document has results just for that one: volumes without
        // lane frames on tab 0 lead to tab 1. With both kinds or neither, the tab stays.
        if (tab == 0 && !document->hasLaneFrames() && document->hasVolumes())
            tab = 1;
        else if (tab == 1 && !document->hasVolumes() && document->hasLaneFrames())
            tab = 0;
        if (tab != mTabBar->currentIndex()) {
            // With signals blocked, onTabCurrentChanged() does not run, so the table is attached
            // once, by the code below. The tab has to be set before that, because onShowPage()
            // drops requests from a table whose tab is not current.
            const QSignalBlocker blocker(mTabBar);
            mTabBar->setCurrentIndex(tab);
            setActionsEnabled(true);
        }
    }
    if (mTabBar->currentIndex() == 0)
        mLaneTable->attach(this);
    else
        mVolumeTable->attach(this);
}

void DataTableWidget::onHidden()
{
    mShown = false;
    if (mFirstHide) {
        mFirstHide = false;
        return;
    }
    if (mTabBar->currentIndex() == 0)
        mLaneTable->detach(this);
    else
        mVolumeTable->detach(this);
}

void DataTableWidget::onSettings()
{
    DocumentWindow* window = mApplicationWindow ? mApplicationWindow->activeDocumentWindow() : nullptr;
    ScanDataItem* document = window ? mApplicationWindow->documentOf(window) : nullptr;
    // Read once, so the options edited and the table told about them belong to the same tab.
    const bool volumes = mTabBar->currentIndex() == 1;
    DataTableSettingsDialog dialog(document ? document->laneAndBandManager() : nullptr,
                                   volumes ? DataTableSettingsDialog::VolumeTable
                                           : DataTableSettingsDialog::LaneAndBandTable,
                                   this);
    // After Cancel the table has nothing to pick up. After OK the dialog's accept() has already
    // run its writes when exec() returns.
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (volumes)
        mVolumeTable->settingsChanged();
    else
        mLaneTable->settingsChanged();
}

void DataTableWidget::onHorizVertical()
{
    if (mTabBar->currentIndex() == 0)
        mLaneTable->toggleOrientation();
    else
        mVolumeTable->toggleOrientation();
}

// Builds a new exporter per call and hands it to the caller, which drops it when the command ends.
// Copy, file and spreadsheet commands share this method, so they work under the same conditions.
std::unique_ptr<AnalysisTableExporter> DataTableWidget::currentExporter() const
{
    DocumentWindow* window = mApplicationWindow ? mApplicationWindow->activeDocumentWindow() : nullptr;
    ScanDataItem* document = window ? mApplicationWindow->documentOf(window) : nullptr;
    const AnalysisTableExporters& exporters = analysisTableExporters();
    if (!document)
        return nullptr;
    if (mTabBar->currentIndex() == 0) {
        LaneAndBandManager* manager = mLaneTable->manager();
        // The lane table needs a manager and at least one lane to export. The laneBand entry may
        // be unset, so it is tested before the call.
        if (!manager || mLaneTable->laneCount() == 0 || !exporters.laneBand)
            return nullptr;
        return exporters.laneBand(document->name(), mLaneTable->orientation(), manager);
    }
    if (!exporters.volume)
        return nullptr;
    return exporters.volume(document->name(), document->volumeManager());
}

// Serves the volume tab as well, despite its name; with a null exporter the command does nothing.
void DataTableWidget::onCopyLanes()
{
    if (auto exporter = currentExporter())
        exporter->copyToClipboard();
}

void DataTableWidget::onExportToFile()
{
    if (auto exporter = currentExporter()) {
        if (exporter->selectFileName(QString()))
            exporter->exportToCsv();
    }
}

void DataTableWidget::onExportExcel()
{
    if (auto exporter = currentExporter())
        exporter->exportToExcel(nullptr);
}

void DataTableWidget::onExportNumbers() {}

void DataTableWidget::onActiveDocumentWindowChanged(DocumentWindow* current, DocumentWindow* previous)
{
    // The next onShown() asks for the active document itself, which makes up for a change skipped
    // here.
    if (!mShown)
        return;
    if (mTabBar->currentIndex() == 0) {
        mLaneTable->documentWindowChanged(current, previous);
        return;
    }
    // The old document is disconnected before the new one is connected. A null current skips the
    // connection but still reaches setDocumentWindow().
    if (previous && mVolumeTable->isConnected())
        mVolumeTable->disconnectDocument();
    if (current)
        mVolumeTable->connectDocument(mApplicationWindow->documentOf(current));
    mVolumeTable->setDocumentWindow(current);
}

void DataTableWidget::onTabCurrentChanged(int index)
{
    // The table being left is detached first, because both work with the same panel and its one
    // bottom scroll bar.
    if (index != 0) {
        mLaneTable->detach(this);
        mVolumeTable->attach(this);
    } else {
        mVolumeTable->detach(this);
        mLaneTable->attach(this);
    }
}

void DataTableWidget::onShowPage(DataTableWidget::EWhichPage page, const QString& text)
{
    // The sender tells which table asks, so a direct call, which has no sender, does nothing.
    QObject* from = sender();
    if (!from)
        return;
    const int tab = mTabBar->currentIndex();
    // A request from the table behind the other tab is dropped, or it would replace the page the
    // user is looking at.
    if ((from == mLaneTable && tab == 1) || (from == mVolumeTable && tab == 0))
        return;
    if (page == LaneAndBandPage || page == VolumePage) {
        if (mPages->currentIndex() != page) {
            mPages->setCurrentIndex(page);
            setActionsEnabled(true);
        }
        return;
    }
    // The text is set even if the message page is already up, so one message can replace another;
    // the actions change just when the page does.
    mMessage->setText(text);
    if (mPages->currentIndex() != MessagePage) {
        mPages->setCurrentIndex(MessagePage);
        setActionsEnabled(false);
    }
}

// When a scroll bar's signal triggers this, its page step is copied along with the range; a direct
// call leaves the page step as it was.
void DataTableWidget::setScrollBarRange(int minimum, int maximum)
{
    mScrollBar->setRange(minimum, maximum);
    // Page through the tables a view at a time.
    if (QScrollBar* source = qobject_cast<QScrollBar*>(sender()))
        mScrollBar->setPageStep(source->pageStep());
}
