#include "app/MainWindow.h"

#include "app/AboutWindow.h"
#include "app/ToolBoxDock.h"
#include "app/CaptureScreenDialog.h"
#include "app/UndoViewWindow.h"
#include "app/DocumentWindow.h"
#include "app/PreferencesDialog.h"
#include "app/StartupGuideDialog.h"
#include "app/StyleSheetEditor.h"
#include "controllers/LaneAndBandController.h"
#include "controllers/VolumeController.h"
#include "widgets/Dialogs.h"
#include "widgets/LinkedLabel.h"
#include "FileIO.h"
#include "FileManager.h"
#include "Thumbnail.h"
#include "imagers/ImagerManager.h"
#include "output/SmartPrinter.h"
#include "protocols/Imager.h"
#include "protocols/ui/ProtocolWindow.h"
#include "document/ScanDataItem.h"
#include "items/GraphicsLaneItem.h"
#include "results/BandAttributes.h"
#include "results/DataTableWidget.h"
#include "output/TableExportCommands.h"
#include "settings/FKSettings.h"
#include "widgets/WindowPlacement.h"
#include "views/ImageZoomViewWidget.h"
#include "app/SingleInstance.h"
#include "settings/DeveloperMode.h"
#include "settings/ProductName.h"
#include "widgets/StatusBar.h"

#include "ui_MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QStyle>
#include <QFileOpenEvent>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSplitter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QLayout>
#include <QScreen>
#include "document/StandardsManager.h"
#include "views/ImageViewHandler.h"
#include "views/ImageMerge.h"
#include "document/UndoStack.h"

#include <QDesktopServices>
#include <QDir>
#include <QHBoxLayout>
#include <QLocale>
#include <QSpacerItem>
#include <QUrl>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QTimer>
#include <QUndoGroup>
#include <QUndoStack>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {
constexpr int kRecentEntries = 5;

// Hidden numbered entries above the menu's clear command, after a separator
// that is returned; each opens the file it names.
QAction* addRecentEntries(QMenu* menu, QAction* clear, QList<QAction*>& entries, MainWindow* owner,
                          void (MainWindow::*open)())
{
    QAction* separator = menu->insertSeparator(clear);
    for (int i = 0; i < kRecentEntries; ++i) {
        auto* action = new QAction(owner);
        action->setVisible(false);
        QObject::connect(action, &QAction::triggered, owner, open);
        menu->insertAction(separator, action);
        entries.append(action);
    }
    return separator;
}

// Shows the first files as "&n name" entries and hides the others; the
// separator and the clear command are there only when a file is.
void showRecentEntries(const QList<QAction*>& entries, const QStringList& files, QAction* separator, QAction* clear)
{
    for (int i = 0; i < entries.size(); ++i) {
        QAction* action = entries.at(i);
        if (i >= files.size()) {
            action->setVisible(false);
            continue;
        }
        action->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(QFileInfo(files.at(i)).fileName()));
        action->setData(files.at(i));
        action->setVisible(true);
    }
    const bool shown = !files.isEmpty();
    separator->setVisible(shown);
    clear->setEnabled(shown);
}
// The title bars of windows with these frames (frame: the margins around a
// window's client area, whose top is its title bar).
QList<QRect> titleBarsOf(const QList<QRect>& frames, const QMargins& frame)
{
    QList<QRect> bars;
    for (const QRect& other : frames)
        bars.append(QRect(other.left(), other.top(), other.width(), std::max(frame.top(), 1)));
    return bars;
}

} // namespace

MainWindow::MainWindow(QWidget* parent, Qt::WindowFlags flags)
    : ApplicationWindow(parent, flags), ui(std::make_unique<Ui::MainWindow>())
{
    ui->setupUi(this);
    setWindowIcon(QIcon(QStringLiteral(":/main/Lumisto.png")));
    // The lane items draw band attribute texts as the tables write them.
    GraphicsLaneItem::setBandAttributeTextFunction(&BandAttributes::labelText);
    // The Analysis Table's copy and export commands, before the table is built.
    installTableExportCommands();

    mUndoGroup = std::make_unique<QUndoGroup>();
    connect(mUndoGroup.get(), &QUndoGroup::undoTextChanged, this, &MainWindow::undoTextChanged);
    connect(mUndoGroup.get(), &QUndoGroup::redoTextChanged, this, &MainWindow::redoTextChanged);
    connect(mUndoGroup.get(), &QUndoGroup::canUndoChanged, this, &MainWindow::refreshUndoActions);
    connect(mUndoGroup.get(), &QUndoGroup::canRedoChanged, this, &MainWindow::refreshUndoActions);
    for (QAction* action : {ui->actionUndo, ui->actionMenuUndo, ui->actionRedo, ui->actionMenuRedo})
        action->setEnabled(false);

    mFileManager = std::make_unique<FileManager>();
    mFileIO = new FileIO(this, mFileManager.get(), this);
    // The image merge offers the documents of the registry.
    setOpenDocumentsProvider([] {
        std::vector<ScanDataItem*> documents;
        FileManager* manager = theApplicationWindow ? theApplicationWindow->fileManager() : nullptr;
        for (int i = 0; manager && i < manager->documentCount(); ++i)
            documents.push_back(manager->document(static_cast<unsigned>(i)));
        return documents;
    });
    mStandards = std::make_unique<StandardsManager>();
    setAcceptDrops(true);
    mFileIO->setBeforeSave([this](ScanDataItem* document) {
        for (DocumentWindow* window : documentWindows()) {
            if (window->document() == document)
                window->storeDisplayState();
        }
    });
    connect(mFileIO, &FileIO::documentSaved, this, [this](ScanDataItem* document) {
        for (DocumentWindow* window : documentWindows()) {
            if (window->document() == document) {
                window->setTitle(document->name());
                // Saved content is in a file now, also at the stack's start.
                if (window->undoStack()->index() == 0)
                    window->undoStack()->setBaseUnsaved(false);
                window->undoStack()->setClean();
                window->onUndoStackCleanChanged(true);
            }
        }
    });

    mMdiArea = new QMdiArea(this);
    mMdiArea->viewport()->installEventFilter(this);
    // The Analysis Table sits under the document area, hidden until asked for.
    auto* centre = new QSplitter(Qt::Vertical, this);
    mAnalysisTable = new DataTableWidget(this);
    mAnalysisTable->hide();
    centre->addWidget(mMdiArea);
    centre->addWidget(mAnalysisTable);
    centre->setStretchFactor(0, 3);
    centre->setStretchFactor(1, 1);
    setCentralWidget(centre);
    connect(mAnalysisTable, &DataTableWidget::hideWidget, this, &MainWindow::onDataTableHide);

    mStatusBar = new StatusBar(this);
    setStatusBar(mStatusBar);

    placeOnScreen();

    ui->actionOpen->setShortcut(QKeySequence::Open);
    ui->actionOpen->setToolTip(tr("Open Lumisto Documents"));
    ui->actionSave->setShortcut(QKeySequence::Save);
    ui->actionSave->setToolTip(tr("Save the current image file"));
    ui->actionSaveAs->setShortcut(QKeySequence::SaveAs);
    ui->actionSaveAs->setToolTip(tr("Save the current image file with a new name"));
    ui->actionPrint->setShortcut(QKeySequence::Print);
    ui->actionImage_Info->setShortcut(QKeySequence(QStringLiteral("Ctrl+I")));
    ui->actionMenuUndo->setShortcut(QKeySequence::Undo);
    ui->actionMenuRedo->setShortcut(QKeySequence::Redo);
    ui->actionCopy->setShortcut(QKeySequence::Copy);
    ui->actionCopy->setShortcutContext(Qt::ApplicationShortcut);
    ui->actionCut->setShortcut(QKeySequence::Cut);
    ui->actionPaste->setShortcut(QKeySequence::Paste);
    ui->actionDelete->setShortcuts({QKeySequence(QKeySequence::Delete), QKeySequence(Qt::Key_Backspace)});
    ui->actionSelect_All->setShortcut(QKeySequence::SelectAll);
    ui->toolBar->setMovable(false);
    ui->toolBar->setFloatable(false);
    ui->toolBar->setIconSize(QSize(24, 24));
    ui->toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ui->actionCapture_Screen->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+C")));
    ui->actionCapture_Screen->setToolTip(tr("Take a snapshot of the current image"));
    ui->actionLumisto_Help->setShortcut(QKeySequence::HelpContents);
    ui->actionTutorial->setToolTip(tr("Lumisto tutorials"));
    ui->actionQuickStart->setToolTip(tr("Show the start page"));
    setupToolBarLogo();
    setupPrototypeMenu();

    connect(mMdiArea, &QMdiArea::subWindowActivated, this, &MainWindow::subWindowActivated);
    connect(ui->menuRecent_Files, &QMenu::aboutToShow, this, &MainWindow::updateRecentFileMenu);
    connect(ui->menuWindow, &QMenu::aboutToShow, this, &MainWindow::updateWindowMenu);
    connect(ui->menuExport, &QMenu::aboutToShow, this, &MainWindow::updateExportMenu);
    connect(ui->actionTile, &QAction::triggered, this, &MainWindow::tileSubWindows);
    connect(ui->actionTileHorizontal, &QAction::triggered, this, &MainWindow::horizontalTileSubWindows);
    connect(ui->actionTileVertical, &QAction::triggered, this, &MainWindow::verticalTileSubWindows);
    connect(ui->actionCascade, &QAction::triggered, mMdiArea, &QMdiArea::cascadeSubWindows);
    connect(ui->actionNext, &QAction::triggered, mMdiArea, &QMdiArea::activateNextSubWindow);
    connect(ui->actionPrevious, &QAction::triggered, mMdiArea, &QMdiArea::activatePreviousSubWindow);
    connect(ui->actionImitateZoom, &QAction::triggered, this, &MainWindow::imitateZoomSubWindows);
    connect(ui->actionImitateTransform, &QAction::triggered, this, &MainWindow::imitateTransformSubWindows);
    connect(ui->menuRecent_Protocols, &QMenu::aboutToShow, this, &MainWindow::updateRecentProtocolMenu);
    ui->actionNewProtocol->setShortcut(QKeySequence::New);
    mRecentProtocolsSeparator = addRecentEntries(ui->menuRecent_Protocols, ui->actionClear_Protocol_Menu,
                                                 mRecentProtocolActions, this, &MainWindow::openRecentFile);
    installProtocolRunServices();
    mRecentFilesSeparator = addRecentEntries(ui->menuRecent_Files, ui->actionClear_Result_Menu, mRecentFileActions,
                                             this, &MainWindow::openRecentFile);
    updateWindowTitle();
    updateActionStates();
    connect(this, &MainWindow::messageReceived, this, &MainWindow::processCommandLineParameters,
            Qt::QueuedConnection);
    createToolBoxDock();
}

MainWindow::~MainWindow()
{
    // Tool windows follow document windows: they go first.
    deleteToolWindows();
    deleteLaneProfileWindow();
    if (mStandardCurveWindow) {
        mStandardCurveWindow->disconnect(this);
        delete mStandardCurveWindow;
    }
    // The area's sub-windows close after this part of the window is gone: their
    // activation reports must not reach it.
    disconnect(mMdiArea, nullptr, this, nullptr);
    // The Start Page's and the tool windows' ends must not report to a window that is half gone.
    if (mStartPage) {
        disconnect(mStartPage, nullptr, this, nullptr);
        delete mStartPage;
    }
    if (mUndoViewWindow) {
        disconnect(mUndoViewWindow, nullptr, this, nullptr);
        delete mUndoViewWindow;
    }
    // Windows still open (no close ran) go before the registry deletes their
    // documents, each view before its document's pixels.
    for (DocumentWindow* window : documentWindows()) {
        if (window->undoStack())
            mUndoGroup->removeStack(window->undoStack());
        window->releaseView();
    }
    qDeleteAll(mMdiArea->subWindowList());
    // The undo stacks of the documents leave the group before their windows go.
    mUndoGroup.reset();
}

QRect MainWindow::placedGeometry(const QRect& stored, const QList<QRect>& screens, const QRect& primary)
{
    if (!stored.isValid()) {
        return QRect(primary.left() + 50, primary.top() + (primary.height() >= 900 ? 50 : 10), primary.width() - 100,
                     primary.height() - 100);
    }
    return WindowPlacement::onScreen(stored, screens, primary);
}

void MainWindow::placeOnScreen()
{
    const QScreen* primaryScreen = QGuiApplication::primaryScreen();
    if (!primaryScreen)
        return;
    const QRect placed = placedGeometry(FKSettings().mainGeometry(), WindowPlacement::availableAreas(),
                                        primaryScreen->availableGeometry());
    move(placed.topLeft());
    resize(placed.size());
    mPlacedSize = size();
}

void MainWindow::saveWindowGeometry()
{
    FKSettings().setMainGeometry(QRect(pos(), size()));
}

void MainWindow::updateWindowTitle()
{
    if (developerMode() && isDeveloperSettingSet("CLEAN_TITLE")) {
        setWindowTitle(productName());
        return;
    }
    QString title = QStringLiteral("%1 %2").arg(productName(), QLatin1String(AboutWindow::kVersion));
    if (developerMode())
        title += QStringLiteral(" (DVLP%1)").arg(QString::fromStdString(developerSettingsSummary()));
    setWindowTitle(title);
}

// ---------------------------------------------------------------- the active document

DocumentWindow* MainWindow::documentWindowOf(QMdiSubWindow* window) const
{
    return window ? qobject_cast<DocumentWindow*>(window->widget()) : nullptr;
}

QUndoStack* MainWindow::undoStackOf(DocumentWindow* window) const
{
    return window ? window->undoStack() : nullptr;
}

QMdiSubWindow* MainWindow::subWindowOf(const QWidget* content) const
{
    for (QMdiSubWindow* window : mMdiArea->subWindowList()) {
        if (window->widget() == content)
            return window;
    }
    return nullptr;
}

QList<DocumentWindow*> MainWindow::documentWindows() const
{
    QList<DocumentWindow*> windows;
    for (QMdiSubWindow* window : mMdiArea->subWindowList(QMdiArea::CreationOrder)) {
        if (DocumentWindow* document = documentWindowOf(window))
            windows.append(document);
    }
    return windows;
}

void MainWindow::subWindowActivated(QMdiSubWindow* window)
{
    // A dialog over the area deactivates it for a moment; the current window stays.
    if (!window && mMdiArea->currentSubWindow())
        return;
    if (window == mCurrentSubWindow)
        return;
    DocumentWindow* current = window ? documentWindowOf(window) : nullptr;
    if (current) {
        if (QUndoStack* stack = undoStackOf(current))
            mUndoGroup->setActiveStack(stack);
    }
    DocumentWindow* previous = mCurrentSubWindow ? documentWindowOf(mCurrentSubWindow) : nullptr;
    mCurrentSubWindow = window;
    updateActionStates();
    if (current != previous)
        emit activeDocumentChanged(current, previous);
}

DocumentWindow* MainWindow::activeDocumentWindow()
{
    QMdiSubWindow* window = mMdiArea->currentSubWindow();
    return window ? documentWindowOf(window) : nullptr;
}

ScanDataItem* MainWindow::documentOf(DocumentWindow* window) const
{
    return window ? window->document() : nullptr;
}

void MainWindow::on_actionDataTable_triggered(bool checked)
{
    if (!checked) {
        if (mAnalysisTable->isVisible())
            mAnalysisTable->hide();
        return;
    }
    if (mAnalysisTable->isVisible())
        return;
    mAnalysisTable->show();
    // Shown for the first time the panel would get only its minimum height.
    // The tool box dock may have wrapped the splitter in a widget of its own.
    auto* centre = qobject_cast<QSplitter*>(mAnalysisTable->parentWidget());
    const int total = centre ? centre->height() : 0;
    if (centre && centre->sizes().value(1) < total / 4)
        centre->setSizes({total - total / 3, total / 3});
    mAnalysisTable->raise();
}

void MainWindow::onDataTableHide()
{
    mAnalysisTable->hide();
    ui->actionDataTable->setChecked(false);
}

DocumentWindow* MainWindow::createDocumentWindow(ScanDataItem* document, bool readOnly, bool isNew)
{
    if (!document || document->channelCount() == 0)
        return nullptr;
    auto* window = new DocumentWindow(document, readOnly, this, this, Qt::WindowFlags());
    QMdiSubWindow* sub = mMdiArea->addSubWindow(window);
    sub->setObjectName(QStringLiteral("DocumentWindow"));
    sub->setWindowIcon(QIcon(QStringLiteral(":/main/ImageWindow.png")));
    // Failing commands report in a box over the main window.
    window->undoStack()->setParentWidget(this);
    if (isNew)
        mFileIO->addOpenDocument(document);
    mUndoGroup->addStack(window->undoStack());
    window->onUndoStackCleanChanged(window->undoStack()->isClean());
    sub->show();
    if (isNew)
        QApplication::alert(this, 0);
    return window;
}

DocumentWindow* MainWindow::findDocumentWindow(ScanDataItem* document)
{
    for (QMdiSubWindow* window : mMdiArea->subWindowList(QMdiArea::CreationOrder)) {
        DocumentWindow* content = documentWindowOf(window);
        if (content && content->document() == document) {
            mMdiArea->setActiveSubWindow(window);
            return content;
        }
    }
    return nullptr;
}

bool MainWindow::closeDocumentWindow(DocumentWindow* window)
{
    if (mFileIO->savePromptMode() == FileIO::PromptCancelledSeveral)
        return false;
    QMdiSubWindow* active = mMdiArea->activeSubWindow();
    if (active && active->widget() != window) {
        for (QMdiSubWindow* sub : mMdiArea->subWindowList()) {
            if (sub->widget() == window)
                mMdiArea->setActiveSubWindow(sub);
        }
    }
    ScanDataItem* document = window->document();
    if (!mFileIO->askSaveDocument(document, window->isDocumentModified())) {
        if (mFileIO->savePromptMode() == FileIO::PromptCancelledSingle)
            mFileIO->setSavePromptMode(FileIO::PromptSingle);
        updateActionStates();
        return false;
    }
    mUndoGroup->removeStack(window->undoStack());
    emit activeDocumentChanged(nullptr, window);
    mCurrentSubWindow = nullptr;
    mClosingSubWindow = subWindowOf(window);
    window->hide();
    // The view reads the document's pixels: it goes first, the document after.
    window->releaseView();
    mFileIO->releaseDocumentPath(document);
    updateActionStates();
    return true;
}

void MainWindow::closeAllWindows()
{
    mMdiArea->closeAllSubWindows();
    mFileIO->setSavePromptMode(FileIO::PromptSingle);
}

bool MainWindow::closeAllWithPrompt()
{
    int modified = 0;
    for (DocumentWindow* window : documentWindows()) {
        if (window->isDocumentModified())
            ++modified;
    }
    for (ProtocolWindow* window : protocolWindows()) {
        if (window->isModified())
            ++modified;
    }
    if (modified > 1)
        mFileIO->setSavePromptMode(FileIO::PromptSeveral);
    else if (modified == 1)
        mFileIO->setSavePromptMode(FileIO::PromptSingle);
    closeAllWindows();
    return mMdiArea->subWindowList().isEmpty();
}

void MainWindow::closeSubWindow(QWidget* content)
{
    QMdiSubWindow* active = mMdiArea->activeSubWindow();
    if (active && active->widget() != content) {
        for (QMdiSubWindow* window : mMdiArea->subWindowList()) {
            if (window->widget() == content)
                mMdiArea->setActiveSubWindow(window);
        }
    }
    if (QMdiSubWindow* window = mMdiArea->activeSubWindow())
        window->close();
}

ProtocolWindow* MainWindow::findProtocolWindow(ProtocolWindow* window)
{
    if (!window)
        return nullptr;
    for (QMdiSubWindow* sub : mMdiArea->subWindowList()) {
        if (sub->widget() == window) {
            mMdiArea->setActiveSubWindow(sub);
            return window;
        }
    }
    return nullptr;
}

ProtocolWindow* MainWindow::activeProtocolWindow()
{
    QMdiSubWindow* window = mCurrentSubWindow ? mCurrentSubWindow.data() : mMdiArea->currentSubWindow();
    return window ? qobject_cast<ProtocolWindow*>(window->widget()) : nullptr;
}

QList<ProtocolWindow*> MainWindow::protocolWindows() const
{
    QList<ProtocolWindow*> windows;
    for (QMdiSubWindow* sub : mMdiArea->subWindowList(QMdiArea::CreationOrder)) {
        if (auto* window = qobject_cast<ProtocolWindow*>(sub->widget()))
            windows.append(window);
    }
    return windows;
}

ProtocolWindow* MainWindow::createProtocolWindow(const ProtocolSettings& settings, const QString& name,
                                                 const QString& path, int readOnly, bool show)
{
    auto* window = new ProtocolWindow(settings, name, path, readOnly != 0, false, this, this, Qt::WindowFlags());
    QMdiSubWindow* sub = mMdiArea->addSubWindow(window);
    sub->setObjectName(QStringLiteral("ProtocolWindow"));
    sub->setWindowIcon(QIcon(QStringLiteral(":/main/ProtocolWindow.png")));
    // The sub-window goes with its protocol window.
    connect(window, &QObject::destroyed, sub, [sub] { sub->deleteLater(); });
    if (show) {
        sub->show();
        // The area bounds a new window to its own size: a window opened
        // smaller than it asks for grows as the room comes, as a fitted one
        // does, so its pages show whole once the area is wide enough.
        const QSize wanted = sub->sizeHint().expandedTo(sub->minimumSizeHint());
        if (sub->width() < wanted.width() || sub->height() < wanted.height())
            mSubWindowFits.append({sub, QRect(sub->pos(), sub->size().expandedTo(wanted)), sub->geometry()});
    }
    updateActionStates();
    return window;
}

bool MainWindow::closeProtocolWindow(ProtocolWindow* window)
{
    if (!window || mFileIO->savePromptMode() == FileIO::PromptCancelledSeveral)
        return false;
    QMdiSubWindow* active = mMdiArea->activeSubWindow();
    if (active && active->widget() != window) {
        for (QMdiSubWindow* sub : mMdiArea->subWindowList()) {
            if (sub->widget() == window)
                mMdiArea->setActiveSubWindow(sub);
        }
    }
    if (mFileIO->askSaveProtocol(window)) {
        mCurrentSubWindow = nullptr;
        mClosingSubWindow = subWindowOf(window);
        updateActionStates();
        return true;
    }
    if (mFileIO->savePromptMode() == FileIO::PromptCancelledSingle)
        mFileIO->setSavePromptMode(FileIO::PromptSingle);
    return false;
}

void MainWindow::installProtocolRunServices()
{
    ProtocolWindow::RunServices services;
    services.resultName = [this] {
        QString name;
        return mFileManager->makeResultName(name, true, nullptr);
    };
    services.checkPaper = [this](QWidget* parent) {
        // Without a printer there is no paper to check; the print itself reports it.
        QPrinter* shared = printer();
        if (!shared)
            return true;
        SmartPrinter holder(shared);
        return SmartPrinter::checkPaperSize(holder.printer(), parent);
    };
    services.reportOutput = [](DocumentWindow* window, ProtocolWindow::EReportOutput output) {
        if (!window)
            return;
        if (output == ProtocolWindow::OutputPrintImage)
            window->printImage(false, false);
        else if (output == ProtocolWindow::OutputPrintReport)
            window->printReport(true);
        else
            window->showReport();
    };
    services.thumbnail = [](const ScanDataItem* document, int width, int height) {
        return Thumbnail().render(document, width, height);
    };
    services.saveSamImage = [this](ScanDataItem* document) { return mFileIO->saveSamImage(document); };
    services.saveAllSamImages = [this](const QList<ScanDataItem*>& documents) {
        return mFileIO->saveAllSamImages(documents);
    };
    ProtocolWindow::setRunServices(std::move(services));
}

void MainWindow::on_actionNewProtocol_triggered()
{
    ImagerManager* manager = ImagerManager::instance();
    int type = manager ? manager->defaultImagerType() : 0;
    if (type == 0 && manager)
        type = manager->chooseDefaultImager(this);
    if (type == 0) {
        Dialogs::critical(this, tr("Error"), tr("You can not create a protocol if there is no default imager"),
                          QMessageBox::Ok);
        return;
    }
    if (type == ImagerManagerIF::PendrelImagerType) {
        manager->imagerSettings(type);
        Imager* imager = manager->imager(type);
        if (!imager || !imager->checkCalibration(this))
            return;
    }
    if (ProtocolWindow* window = mFileIO->newProtocol(type))
        window->showFirstStep();
}

void MainWindow::on_actionClear_Protocol_Menu_triggered()
{
    mFileIO->clearRecentProtocols();
}

void MainWindow::updateRecentProtocolMenu()
{
    showRecentEntries(mRecentProtocolActions, mFileIO->recentProtocolList(), mRecentProtocolsSeparator,
                      ui->actionClear_Protocol_Menu);
}

void MainWindow::openProtocol()
{
    mFileIO->showOpenDialog(FileKindProtocol);
}

void MainWindow::openResults()
{
    mFileIO->showOpenDialog(FileKindScan);
}

void MainWindow::onCancelAllRunningProtocols()
{
    mFileIO->cancelAllRunningProtocols();
}

// ---------------------------------------------------------------- shared objects

QPrinter* MainWindow::printer()
{
    if (!mSharedPrinter) {
        const QPrinterInfo info = QPrinterInfo::defaultPrinter();
        mSharedPrinter = info.isNull() ? std::make_unique<QPrinter>(QPrinter::HighResolution)
                                       : std::make_unique<QPrinter>(info, QPrinter::HighResolution);
        mSharedPrinter->setPageMargins(QMarginsF(0.25, 0.25, 0.25, 0.25), QPageLayout::Inch);
    }
    return mSharedPrinter.get();
}

QPrinter* MainWindow::setPrinter(QPrinter* newPrinter)
{
    if (!newPrinter)
        return printer();
    if (newPrinter != mSharedPrinter.get())
        mSharedPrinter.reset(newPrinter);
    return mSharedPrinter.get();
}

StatusBar* MainWindow::appStatusBar()
{
    return mStatusBar;
}

void MainWindow::applyColorSettings(const ColorSettings& colors)
{
    for (DocumentWindow* window : documentWindows()) {
        ScanDataItem* document = window->document();
        if (!document)
            continue;
        if (LaneAndBandController* lanes = document->laneAndBandController())
            lanes->refreshItems(&colors);
        if (VolumeController* volumes = document->volumeController())
            volumes->applyDisplaySettings(&colors);
    }
}

FileManager* MainWindow::fileManager()
{
    return mFileManager.get();
}

FileIO* MainWindow::fileIO()
{
    return mFileIO;
}

StandardsManager* MainWindow::standardsManager()
{
    return mStandards.get();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // By the files' content where they answer in time, else by their names:
    // the window never waits for a share while a drag passes over it.
    if (!FileIO::droppedFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event)
{
    event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    const QStringList paths = FileIO::droppedFiles(event->mimeData());
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    // Opened once the drop is over: an open may wait for its file's share,
    // the program the file was dragged from need not.
    FileIO* files = mFileIO;
    QTimer::singleShot(0, files, [files, paths] {
        for (const QString& path : paths)
            files->openFile(path);
    });
}

void MainWindow::setEditActionEnabled(int kind, bool enabled)
{
    // The mouse tools switch copy to select all as their selection changes.
    switch (kind) {
    case 0:
        ui->actionUndo->setEnabled(enabled && mUndoGroup->canUndo());
        ui->actionMenuUndo->setEnabled(enabled && mUndoGroup->canUndo());
        break;
    case 1:
        ui->actionRedo->setEnabled(enabled && mUndoGroup->canRedo());
        ui->actionMenuRedo->setEnabled(enabled && mUndoGroup->canRedo());
        break;
    case EditCopy:
        ui->actionCopy->setEnabled(enabled);
        break;
    case EditCut:
        ui->actionCut->setEnabled(enabled);
        break;
    case EditPaste:
        ui->actionPaste->setEnabled(enabled);
        break;
    case EditDelete:
        ui->actionDelete->setEnabled(enabled);
        break;
    case EditSelectAll:
        ui->actionSelect_All->setEnabled(enabled);
        break;
    default:
        break;
    }
}

// The active window offers the code to the mouse tools of its view; which
// tool copies or deletes what is the tool's business.
void MainWindow::editActiveDocument(int code)
{
    if (DocumentWindow* window = activeDocumentWindow())
        window->editAction(code);
}

void MainWindow::on_actionCopy_triggered()
{
    editActiveDocument(EditCopy);
}

void MainWindow::on_actionCut_triggered()
{
    editActiveDocument(EditCut);
}

void MainWindow::on_actionPaste_triggered()
{
    editActiveDocument(EditPaste);
}

void MainWindow::on_actionDelete_triggered()
{
    editActiveDocument(EditDelete);
}

void MainWindow::on_actionSelect_All_triggered()
{
    editActiveDocument(EditSelectAll);
}

// ---------------------------------------------------------------- files from outside

void MainWindow::handleMessage(const QString& message)
{
    // A later start hands over names; only existing regular files are opened.
    const QStringList files = SingleInstance::existingFiles(message);
    if (!files.isEmpty())
        emit messageReceived(files.join(QLatin1Char(';')));
}

void MainWindow::processCommandLineParameters(const QString& files)
{
    for (const QString& path : files.split(QLatin1Char(';'), Qt::KeepEmptyParts))
        openFile(path);
}

void MainWindow::fitSubWindowsToArea(const QSize& oldSize)
{
    // Sub-windows keep the place the user gives them, and the area does not
    // scroll. Only a protocol window, whose Run Protocol and Position Gel run
    // along its bottom, is brought back inside when the area shrinks below it
    // (the Analysis Table shown, the main window made smaller): moved, and
    // shrunk where it must be. As the room comes back, a window fitted so
    // returns towards its place and size, unless the user has moved or
    // resized it since.
    const QRect area = mMdiArea->viewport()->rect();
    const QRect before(QPoint(0, 0), oldSize);
    QList<SubWindowFit> fits;
    for (QMdiSubWindow* sub : mMdiArea->subWindowList()) {
        if (!sub->isVisible() || sub->isMaximized() || sub->isMinimized())
            continue;
        const QRect now = sub->geometry();
        const auto known = std::find_if(mSubWindowFits.cbegin(), mSubWindowFits.cend(),
                                        [sub](const SubWindowFit& fit) { return fit.window == sub; });
        QRect wanted;
        if (known != mSubWindowFits.cend() && known->fitted == now)
            wanted = known->placed;
        else if (qobject_cast<ProtocolWindow*>(sub->widget()) && before.contains(now) && !area.contains(now))
            wanted = now;
        else
            continue;
        QRect fitted = wanted;
        if (!area.contains(wanted)) {
            const QSize smallest = sub->minimumSizeHint().expandedTo(sub->minimumSize());
            fitted = WindowPlacement::onScreen(
                QRect(wanted.topLeft(), wanted.size().boundedTo(area.size()).expandedTo(smallest)), {area}, area);
        }
        if (fitted != now)
            sub->setGeometry(fitted);
        if (sub->geometry() != wanted)
            fits.append({sub, wanted, sub->geometry()});
    }
    mSubWindowFits = fits;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // A tool window's place is taken as it closes, whichever way it closes.
    if (mUndoViewWindow && watched == mUndoViewWindow && event->type() == QEvent::Close)
        mUndoViewGeometry = mUndoViewWindow->geometry();
    if (mMdiArea && watched == mMdiArea->viewport() && event->type() == QEvent::Resize)
        fitSubWindowsToArea(static_cast<QResizeEvent*>(event)->oldSize());
    if (event->type() == QEvent::FileOpen) {
        openFile(static_cast<QFileOpenEvent*>(event)->file());
        return true;
    }
    return ApplicationWindow::eventFilter(watched, event);
}

void MainWindow::openFile(const QString& path)
{
    emit openFileRequested(path);
    // The command line, a later start, the system and the Open dialog all end here.
    if (!path.isEmpty())
        mFileIO->openFile(path);
}

void MainWindow::on_actionImage_Info_triggered()
{
    if (DocumentWindow* window = activeDocumentWindow())
        window->showImageInfo(this);
}

void MainWindow::on_actionAbout_triggered()
{
    AboutWindow about(this);
    about.exec();
}

// ---------------------------------------------------------------- File and Edit commands

void MainWindow::on_actionOpen_triggered()
{
    mFileIO->openFiles();
}

void MainWindow::on_actionSave_triggered()
{
    mFileIO->save();
}

void MainWindow::on_actionSaveAs_triggered()
{
    mFileIO->saveAs();
}

void MainWindow::on_actionClose_triggered()
{
    if (QMdiSubWindow* window = mMdiArea->activeSubWindow())
        window->close();
}

void MainWindow::on_actionClose_All_triggered()
{
    closeAllWithPrompt();
}

void MainWindow::on_actionExit_triggered()
{
    close();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!closeAllWithPrompt()) {
        event->ignore();
        return;
    }
    saveWindowGeometry();
    deleteLaneProfileWindow();
    closeStandardCurveWindow();
    event->accept();
}

void MainWindow::on_actionClear_Result_Menu_triggered()
{
    mFileIO->clearRecentFiles();
}

// The group's own undo and redo would run the commands outside the document
// stack's guard, so a failing command would reach the event loop.
void MainWindow::undoActive()
{
    if (auto* stack = qobject_cast<UndoStack*>(mUndoGroup->activeStack()))
        stack->undo();
}

void MainWindow::redoActive()
{
    if (auto* stack = qobject_cast<UndoStack*>(mUndoGroup->activeStack()))
        stack->redo();
}

void MainWindow::on_actionMenuUndo_triggered()
{
    undoActive();
}

void MainWindow::on_actionMenuRedo_triggered()
{
    redoActive();
}

void MainWindow::on_actionUndo_triggered()
{
    undoActive();
}

void MainWindow::on_actionRedo_triggered()
{
    redoActive();
}

void MainWindow::refreshUndoActions()
{
    setEditActionEnabled(0, mUndoGroup->canUndo());
    setEditActionEnabled(1, mUndoGroup->canRedo());
}

void MainWindow::undoTextChanged(const QString& text)
{
    const QString label = tr("Undo ") + text;
    ui->actionMenuUndo->setText(label);
    ui->actionUndo->setToolTip(label);
    ui->actionMenuUndo->setEnabled(!text.isEmpty());
    ui->actionUndo->setEnabled(!text.isEmpty());
}

void MainWindow::redoTextChanged(const QString& text)
{
    const QString label = tr("Redo ") + text;
    ui->actionMenuRedo->setText(label);
    ui->actionRedo->setToolTip(label);
    ui->actionMenuRedo->setEnabled(!text.isEmpty());
    ui->actionRedo->setEnabled(!text.isEmpty());
}

void MainWindow::updateActionStates()
{
    QMdiSubWindow* window = mCurrentSubWindow ? mCurrentSubWindow.data() : mMdiArea->currentSubWindow();
    // A window whose close was accepted is gone for the commands; the area
    // reports the next window it activates, if any, on its own.
    if (window && window == mClosingSubWindow)
        window = nullptr;
    const bool any = window != nullptr;
    for (QAction* action : {ui->actionSave, ui->actionSaveAs, ui->actionClose, ui->actionClose_All})
        action->setEnabled(any);
    const bool document = window && documentWindowOf(window);
    ui->actionImage_Info->setEnabled(document);
    ui->actionCapture_Screen->setEnabled(document);
    ui->actionReport->setEnabled(document);
    ui->actionPrint->setEnabled(document);
    refreshUndoActions();
}

void MainWindow::openRecentFile()
{
    if (auto* action = qobject_cast<QAction*>(sender()))
        mFileIO->openFile(action->data().toString());
}

void MainWindow::updateRecentFileMenu()
{
    showRecentEntries(mRecentFileActions, mFileIO->recentFileList(), mRecentFilesSeparator,
                      ui->actionClear_Result_Menu);
}

void MainWindow::updateWindowMenu()
{
    QMenu* menu = ui->menuWindow;
    menu->clear();
    menu->addAction(ui->actionTile);
    menu->addAction(ui->actionTileHorizontal);
    menu->addAction(ui->actionTileVertical);
    menu->addAction(ui->actionCascade);
    menu->addSeparator();
    menu->addAction(ui->actionImitateZoom);
    menu->addAction(ui->actionImitateTransform);
    menu->addSeparator();
    menu->addAction(ui->actionNext);
    menu->addAction(ui->actionPrevious);

    const QList<QMdiSubWindow*> windows = mMdiArea->subWindowList(QMdiArea::CreationOrder);
    if (!windows.isEmpty())
        menu->addSeparator();
    int number = 1;
    for (QMdiSubWindow* window : windows) {
        const DocumentWindow* document = documentWindowOf(window);
        const QString title = document ? document->titleText() : window->widget()->windowTitle();
        const QString text = number < 10 ? QStringLiteral("&%1 %2").arg(number).arg(title)
                                         : QStringLiteral("%1 %2").arg(number).arg(title);
        QAction* action = menu->addAction(text);
        action->setCheckable(true);
        action->setChecked(window == mMdiArea->activeSubWindow());
        QPointer<QMdiSubWindow> target(window);
        connect(action, &QAction::triggered, this, [this, target] {
            if (target)
                setActiveSubWindow(target);
        });
        ++number;
    }
    const int documents = documentWindows().size();
    for (QAction* action : {ui->actionTile, ui->actionTileHorizontal, ui->actionTileVertical, ui->actionCascade})
        action->setEnabled(documents > 1);
    const bool imitate = documents > 1 && activeDocumentWindow();
    ui->actionImitateZoom->setEnabled(imitate);
    ui->actionImitateTransform->setEnabled(imitate);
    ui->actionNext->setEnabled(windows.size() > 1);
    ui->actionPrevious->setEnabled(windows.size() > 1);
}

void MainWindow::setActiveSubWindow(QWidget* window)
{
    if (auto* sub = qobject_cast<QMdiSubWindow*>(window))
        mMdiArea->setActiveSubWindow(sub);
}

void MainWindow::tileSubWindows()
{
    arrangeDocumentWindows(0);
}

void MainWindow::horizontalTileSubWindows()
{
    arrangeDocumentWindows(2);
}

void MainWindow::verticalTileSubWindows()
{
    arrangeDocumentWindows(1);
}

void MainWindow::arrangeDocumentWindows(int mode)
{
    QList<QMdiSubWindow*> windows;
    for (QMdiSubWindow* window : mMdiArea->subWindowList(QMdiArea::CreationOrder)) {
        if (documentWindowOf(window) && !window->isMinimized())
            windows.append(window);
    }
    const int n = windows.size();
    if (n == 0)
        return;
    const bool blocked = mMdiArea->blockSignals(true);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QRect area = mMdiArea->viewport()->rect();
    int rows = 1;
    int columns = 1;
    if (mode == 0 && n > 1) {
        rows = static_cast<int>(std::sqrt(static_cast<double>(n)));
        columns = (rows + n - 1) / rows;
    } else if (mode == 1) {
        columns = n;
    } else if (mode == 2) {
        rows = n;
    }
    const int stepWidth = area.width() / columns;
    const int stepHeight = area.height() / rows;
    const int cellWidth = stepWidth > 80 ? stepWidth : 80;
    const int cellHeight = stepHeight > 80 ? stepHeight : 80;
    int index = 0;
    for (int row = 0; row < rows && index < n; ++row) {
        for (int column = 0; column < columns && index < n; ++column) {
            QMdiSubWindow* window = windows.at(index++);
            if (window->isMaximized())
                window->showNormal();
            const QRect cell(QPoint(column * stepWidth, row * stepHeight),
                             QPoint(column * stepWidth + cellWidth, row * stepHeight + cellHeight));
            window->setGeometry(QStyle::visualRect(window->layoutDirection(), QRect(0, 0, area.width(), area.height()), cell));
        }
    }
    mMdiArea->blockSignals(blocked);
    mMdiArea->setActiveSubWindow(windows.first());
    QApplication::restoreOverrideCursor();
}

void MainWindow::imitateZoomSubWindows()
{
    DocumentWindow* active = activeDocumentWindow();
    ImageZoomViewWidget* source = active ? active->zoomView() : nullptr;
    if (!source)
        return;
    const double zoom = source->currentZoom();
    const QRect visible = source->visibleImageRect();
    const QPointF centre((visible.left() + visible.right()) / 2, (visible.top() + visible.bottom()) / 2);
    for (DocumentWindow* window : documentWindows()) {
        if (window == active || !window->zoomView())
            continue;
        window->zoomView()->setZoom(zoom);
        window->zoomView()->centerOnPoint(centre, true);
    }
}

void MainWindow::imitateTransformSubWindows()
{
    DocumentWindow* active = activeDocumentWindow();
    ImageZoomViewWidget* source = active ? active->zoomView() : nullptr;
    if (!source)
        return;
    const OstrelNative::ImageTransformParameters transform = source->imageTransform();
    for (DocumentWindow* window : documentWindows()) {
        if (window != active && window->zoomView())
            window->zoomView()->setImageTransform(transform);
    }
}

// ---------------------------------------------------------------- the Analysis Tool Box

void MainWindow::createToolBoxDock()
{
    mToolBoxDock = new ToolBoxDock(this, this);
    QWidget* area = takeCentralWidget();
    auto* central = new QWidget(this);
    auto* layout = new QHBoxLayout(central);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mToolBoxDock);
    if (area) {
        layout->addWidget(area);
        area->show();
    }
    setCentralWidget(central);
}

ZoomViewWidget* MainWindow::zoomViewOf(DocumentWindow* window) const
{
    return window ? window->zoomView() : nullptr;
}

QWidget* MainWindow::widgetOf(DocumentWindow* window) const
{
    return window;
}

QString MainWindow::titleTextOf(DocumentWindow* window) const
{
    return window ? window->titleText() : QString();
}

// ---------------------------------------------------------------- Help, Start Page, Preferences, Snapshot and tool windows

const char* const MainWindow::kMakerWebSite = "https://www.varnel.example/";

void MainWindow::setupToolBarLogo()
{
    auto* holder = new QWidget(ui->toolBar);
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    const QPixmap logo = QPixmap(QStringLiteral(":/main/Logo.png")).scaledToHeight(36, Qt::SmoothTransformation);
    auto* label = new LinkedLabel(QString::fromLatin1(kMakerWebSite), logo, holder);
    label->setObjectName(QStringLiteral("logoLabel"));
    label->setToolTip(QString::fromLatin1(kMakerWebSite));
    layout->addWidget(label);
    layout->addSpacing(10);
    ui->toolBar->addWidget(holder);
}

QString MainWindow::helpFilePath(int imagerType)
{
    QString name;
    if (imagerType == 2 || imagerType == 3)
        name = QStringLiteral("KQKQTLumistoHelp.chm");
    else if (imagerType == 4)
        name = QStringLiteral("VMLumistoHelp.chm");
    // The Nimbra family has no help file of its own: its path is the bare
    // program folder, which opens nothing.
    else if (imagerType != 1)
        return QString();
    return QCoreApplication::applicationDirPath() + QDir::separator() + name;
}

QString MainWindow::userGuidePath(int imagerType, const QString& localeName)
{
    QString name;
    switch (imagerType) {
    case 1:
        name = QStringLiteral("Vostrin Nimbra Imager User Guide.pdf");
        break;
    case 2:
    case 3:
        name = QStringLiteral("Tolvar - Brannoc Lumisto User Guide.pdf");
        break;
    case 4:
        name = localeName == QLatin1String("zh_CN") ? QStringLiteral("Tolvar VM Lumisto User Guide CN.pdf")
                                                    : QStringLiteral("Tolvar VM Lumisto User Guide.pdf");
        break;
    default:
        return QString();
    }
    return QCoreApplication::applicationDirPath() + QDir::separator() + name;
}

QString MainWindow::tutorialsPath()
{
    return QCoreApplication::applicationDirPath() + QDir::separator() + QStringLiteral("Tutorials") +
           QDir::separator() + QStringLiteral("tutorials.htm");
}

bool MainWindow::openProgramDocument(const QString& path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

int MainWindow::documentsImagerType(ImagerManager* manager, QWidget* parent)
{
    // Without a default imager there is no family to choose the documents by:
    // the user is asked for one first. The one in effect counts, also where
    // the machine-wide file could not take the user's choice.
    if (manager && manager->defaultImagerType() == 0)
        manager->chooseDefaultImager(parent);
    return ImagerManagerIF::defaultImagerInEffect();
}

void MainWindow::on_actionLumisto_Help_triggered()
{
    const QString path = helpFilePath(documentsImagerType(mImagerManager.get(), this));
    if (!path.isEmpty() && !openProgramDocument(path))
        Dialogs::information(this, tr("Error"), tr("Unable to open the help file.\n\n%1").arg(QDir::toNativeSeparators(path)));
}

void MainWindow::on_actionUserGuide_triggered()
{
    const QString path = userGuidePath(documentsImagerType(mImagerManager.get(), this), QLocale().name());
    if (!path.isEmpty() && !openProgramDocument(path))
        Dialogs::information(this, tr("Error"), tr("Unable to open the user guide.\n\n%1").arg(QDir::toNativeSeparators(path)));
}

void MainWindow::on_actionTutorial_triggered()
{
    const QUrl url = QUrl::fromLocalFile(tutorialsPath());
    if (!openProgramDocument(tutorialsPath()))
        Dialogs::information(this, tr("Error"), tr("Unable to open tutorial page.\n\n%1").arg(url.toString()));
}

void MainWindow::showStartPageOnStart(bool windowsOpened)
{
    if (FKSettings().showQuickGuidePage() && !windowsOpened)
        on_actionQuickStart_triggered(true);
}

void MainWindow::on_actionQuickStart_triggered(bool)
{
    if (mStartPage)
        return;
    mStartPage = new StartupGuideDialog(this, this);
    mStartPage->setWindowModality(Qt::ApplicationModal);
    connect(mStartPage, &QObject::destroyed, this, &MainWindow::onQuickStartClosed);
    mStartPage->show();
}

void MainWindow::onQuickStartClosed(QObject*)
{
    mStartPage = nullptr;
}

void MainWindow::runDefaultProtocol()
{
    // Offered for the Nimbra imager only: its default protocol opens (or its
    // open default-protocol window is found) and runs, as a press on the
    // imager's own "Run" button does.
    ImagerManager* manager = mImagerManager.get();
    if (!manager || manager->defaultImagerType() != ImagerManagerIF::NimbraImagerType)
        return;
    onDeviceTriggered(manager->imager(ImagerManagerIF::NimbraImagerType), 0);
}

void MainWindow::on_actionPreferences_triggered()
{
    PreferencesDialog dialog(this, this);
    dialog.exec();
}

void MainWindow::on_actionStyle_Sheet_Editor_triggered()
{
    auto* editor = new StyleSheetEditor(this);
    editor->show();
}

void MainWindow::on_actionCapture_Screen_triggered()
{
    if (!activeDocumentWindow())
        return;
    CaptureScreenDialog dialog(this, this);
    dialog.exec();
}

QRect MainWindow::defaultToolWindowGeometry(const QSize& hint, const QRect& documentArea, const QList<QRect>& taken,
                                            const QMargins& frame)
{
    constexpr int kGap = 6;
    const QRect area = documentArea.adjusted(kGap, kGap, -kGap, -kGap);
    // Large enough to use: a histogram or an overview needs room to be read.
    const QSize client = hint.expandedTo(QSize(280, 240))
                             .boundedTo(area.size() - QSize(frame.left() + frame.right(), frame.top() + frame.bottom()));
    const QSize framed = client + QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
    const auto clientOf = [&frame](const QRect& framedRect) { return framedRect.marginsRemoved(frame); };

    // Rows from the top, each filled from the right edge leftwards.
    int top = area.top();
    while (top + framed.height() - 1 <= area.bottom()) {
        int right = area.right();
        int rowBottom = top + framed.height() - 1;
        while (right - framed.width() + 1 >= area.left()) {
            const QRect candidate(QPoint(right - framed.width() + 1, top), framed);
            int blockingLeft = INT_MAX;
            for (const QRect& other : taken) {
                if (candidate.intersects(other)) {
                    blockingLeft = std::min(blockingLeft, other.left());
                    rowBottom = std::max(rowBottom, other.bottom());
                }
            }
            if (blockingLeft == INT_MAX)
                return clientOf(candidate);
            right = blockingLeft - kGap - 1;
        }
        top = rowBottom + kGap + 1;
    }
    // No free place: over the windows there, but never over their title
    // bars, so that every title stays readable. Places one title bar apart,
    // down a cascade from the top right corner first, then along rows from
    // the top; where every place covers a title bar, the one that covers the
    // fewest.
    const int step = std::max(frame.top(), 20) + kGap;
    const QList<QRect> titleBars = titleBarsOf(taken, frame);
    const int columns = std::max(0, (area.width() - framed.width()) / step) + 1;
    const int rows = std::max(0, (area.height() - framed.height()) / step) + 1;
    const auto place = [&](int row, int column) {
        return QRect(QPoint(area.right() - framed.width() + 1 - column * step, area.top() + row * step), framed);
    };
    const auto covered = [&titleBars](const QRect& candidate) {
        return std::count_if(titleBars.cbegin(), titleBars.cend(),
                             [&candidate](const QRect& bar) { return candidate.intersects(bar); });
    };
    QRect best = place(0, 0);
    long fewest = covered(best);
    const auto consider = [&](int row, int column) {
        const QRect candidate = place(row, column);
        const long count = covered(candidate);
        if (count < fewest) {
            best = candidate;
            fewest = count;
        }
        return count == 0;
    };
    for (int k = 0; k < std::min(rows, columns); ++k) {
        if (consider(k, k))
            return clientOf(best);
    }
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            if (consider(row, column))
                return clientOf(best);
        }
    }
    return clientOf(best);
}

QMargins MainWindow::estimatedFrameMargins() const
{
    if (!mToolWindowFrame.isNull())
        return mToolWindowFrame;
    // Maximised, this window has a title bar and no borders; a tool window
    // has both, and is fitted again once it is framed.
    return WindowPlacement::frameMargins(this);
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    ApplicationWindow::resizeEvent(event);
    if (mRestoringSize)
        return;
    const QSize old = event->oldSize();
    // Grown to exactly its new minimum: a layout did it, not the user.
    const bool grownByLayout = old.isValid() && ((height() > old.height() && height() == minimumHeight())
                                                 || (width() > old.width() && width() == minimumWidth()));
    if (!grownByLayout) {
        mSizeBeforeGrowth = QSize();
        return;
    }
    if (!mSizeBeforeGrowth.isValid())
        mSizeBeforeGrowth = old;
    queueKeepOnScreen();
}

void MainWindow::moveEvent(QMoveEvent* event)
{
    ApplicationWindow::moveEvent(event);
    // A remembered size is fitted to the screen before the window has a frame;
    // one taken at another scale or on a larger screen then leaves the title
    // bar or the status bar off the screen. At the first move after the show
    // that comes with a frame, the window is fitted again, unless someone has
    // sized it since.
    if (!mAwaitingFrame || !isVisible() || frameGeometry() == geometry())
        return;
    mAwaitingFrame = false;
    if (size() == mPlacedSize)
        queueKeepOnScreen();
}

bool MainWindow::event(QEvent* event)
{
    const bool handled = ApplicationWindow::event(event);
    // The layout has set the new minimum size by now: once the panel that
    // grew the window is gone, the window takes back its earlier size.
    if (event->type() == QEvent::LayoutRequest && mSizeBeforeGrowth.isValid() && windowState() == Qt::WindowNoState
        && minimumWidth() <= mSizeBeforeGrowth.width() && minimumHeight() <= mSizeBeforeGrowth.height()) {
        const QSize before = mSizeBeforeGrowth;
        mSizeBeforeGrowth = QSize();
        if (size() != before) {
            mRestoringSize = true;
            resize(before);
            mRestoringSize = false;
        }
    }
    return handled;
}

void MainWindow::queueKeepOnScreen()
{
    if (mKeepOnScreenQueued)
        return;
    mKeepOnScreenQueued = true;
    // After the window system has placed the frame.
    QTimer::singleShot(0, this, &MainWindow::keepOnScreen);
}

void MainWindow::keepOnScreen()
{
    mKeepOnScreenQueued = false;
    if (!isVisible() || windowState() != Qt::WindowNoState || !screen())
        return;
    const QRect available = screen()->availableGeometry();
    const QRect frame = frameGeometry();
    if (available.contains(frame))
        return;
    const QMargins decoration = WindowPlacement::frameMargins(this);
    const QRect placed = placedGeometry(frame, {available}, available);
    mRestoringSize = true;
    resize((placed.marginsRemoved(decoration).size()).expandedTo(minimumSize()));
    mRestoringSize = false;
    move(placed.topLeft());
}

QRect MainWindow::wholeOnScreen(const QRect& client, const QMargins& frame, QList<QRect> screens) const
{
    const QScreen* home = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!home)
        return client;
    if (screens.isEmpty())
        screens = WindowPlacement::availableAreas();
    // The frame, title bar included, is what must lie on the screen.
    const QRect framed = WindowPlacement::onScreen(client.marginsAdded(frame), screens, home->availableGeometry());
    const QRect available = WindowPlacement::areaHolding(framed.topLeft(), screens, home->availableGeometry());
    // A tool window stays above this one: over its title bar it would keep
    // the buttons there out of reach.
    const QRect clear =
        WindowPlacement::clearOf(framed, WindowPlacement::titleBar(frameGeometry(), geometry()), available);
    return clear.marginsRemoved(frame);
}

void MainWindow::keepToolWindowOnScreen(QWidget* window, bool firstPlace)
{
    fitToolWindow(window);
    // The window manager frames it some time after it is shown. A stored
    // place is taken as it was stored.
    if (firstPlace)
        WindowPlacement::watchFrame(window, [this, window] { return fitToolWindow(window); });
}

bool MainWindow::fitToolWindow(QWidget* window)
{
    if (!window->isVisible())
        return false;
    if (window->windowState() != Qt::WindowNoState)
        return true;
    const QRect client = window->geometry();
    QMargins frame = estimatedFrameMargins();
    QList<QRect> areas = WindowPlacement::availableAreas();
    const std::optional<WindowPlacement::Framed> framed = WindowPlacement::framed(window);
    if (framed) {
        frame = framed->margins();
        // The estimate for the next tool window, in the toolkit's pixels as
        // the other places are (these margins are rounded outwards).
        const QMargins seen = WindowPlacement::frameMargins(window);
        if (!seen.isNull())
            mToolWindowFrame = seen;
        // Its own screen's work area as the device pixels have it: the
        // toolkit's may reach a device pixel further.
        const QRect toolkitArea = window->screen()->availableGeometry();
        for (QRect& area : areas) {
            if (area == toolkitArea)
                area = framed->workArea;
        }
    }
    // Whole where it was put: it stays there.
    if (WindowPlacement::wholeOnScreens(client.marginsAdded(frame), areas))
        return framed.has_value();
    const QRect placed = wholeOnScreen(client, frame, areas);
    if (placed == client)
        return framed.has_value();
    window->setGeometry(placed);
    // Judged again once the window system has it there.
    return false;
}

QSize MainWindow::preparedSizeHint(QWidget* window)
{
    // The style's fonts and margins come with polishing, and the layout sets
    // the window's minimum size when it is activated; both happen at the
    // latest when it is shown, and a size measured before would be short.
    window->ensurePolished();
    if (QLayout* layout = window->layout())
        layout->activate();
    QSize size = window->sizeHint().expandedTo(window->minimumSize());
    // At a fractional scale (125 %, 150 %) the window system rounds each edge
    // to a device pixel, which can take a pixel off the size asked for (a tab
    // row then needs its scroll arrows): one more keeps the contents whole.
    const qreal ratio = window->devicePixelRatioF();
    if (ratio != std::floor(ratio))
        size += QSize(1, 1);
    return size;
}

QList<QRect> MainWindow::toolWindowFrames(const QWidget* except) const
{
    const QMargins frame = estimatedFrameMargins();
    QList<QWidget*> open = openToolWindows();
    if (mStandardCurveWindow)
        open.append(mStandardCurveWindow.data());
    QList<QRect> frames;
    for (const QWidget* other : open) {
        if (other != except && other->isVisible())
            frames.append(other->geometry().marginsAdded(frame).united(other->frameGeometry()));
    }
    return frames;
}

bool MainWindow::coversToolWindowTitle(const QRect& client, const QWidget* window) const
{
    const QMargins frame = estimatedFrameMargins();
    return WindowPlacement::coversAny(client.marginsAdded(frame), titleBarsOf(toolWindowFrames(window), frame));
}

void MainWindow::placeToolWindow(QWidget* window, const QRect& remembered)
{
    if (!QGuiApplication::primaryScreen())
        return;
    const QMargins frame = estimatedFrameMargins();
    const auto onScreen = [&](const QRect& client) { return wholeOnScreen(client, frame); };
    if (remembered.isValid()) {
        // Where it was, wherever that lies whole on a screen.
        const bool whole =
            WindowPlacement::wholeOnScreens(remembered.marginsAdded(frame), WindowPlacement::availableAreas());
        window->setGeometry(whole ? remembered : onScreen(remembered));
        return;
    }
    // A first opening: beside the documents and the tool windows already
    // open, never over the menu bar.
    const QList<QRect> taken = toolWindowFrames(window);
    QRect area(mMdiArea->mapToGlobal(QPoint(0, 0)), mMdiArea->size());
    // Only the part of the document area that is on the screen can take them.
    const QScreen* areaScreen = QGuiApplication::screenAt(area.center());
    const QRect visible = area & (areaScreen ? areaScreen : QGuiApplication::primaryScreen())->availableGeometry();
    if (!visible.isEmpty())
        area = visible;
    window->setGeometry(onScreen(defaultToolWindowGeometry(preparedSizeHint(window), area, taken, frame)));
}

void MainWindow::on_actionUndoView_triggered(bool checked)
{
    if (!checked) {
        if (mUndoViewWindow) {
            mUndoViewGeometry = mUndoViewWindow->geometry();
            delete mUndoViewWindow;
        }
        return;
    }
    if (mUndoViewWindow)
        return;
    mUndoViewWindow = new UndoViewWindow(this, this);
    placeToolWindow(mUndoViewWindow, mUndoViewGeometry);
    mUndoViewWindow->installEventFilter(this);
    mUndoViewWindow->show();
    keepToolWindowOnScreen(mUndoViewWindow, !mUndoViewGeometry.isValid());
    connect(mUndoViewWindow, &QObject::destroyed, this, &MainWindow::onUndoViewClosed);
}

void MainWindow::onUndoViewClosed(QObject*)
{
    mUndoViewWindow = nullptr;
    // Setting the state does not send triggered(): the command does not run again.
    ui->actionUndoView->setChecked(false);
}
