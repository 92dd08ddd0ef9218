// The one main window: the multiple-document area of document and protocol
// windows, the status bar and the undo group that joins the documents' undo
// stacks. It tracks the active document window and announces every change,
// and it receives the files that a later start or the system hands over.
#pragma once

#include "app/ImageOverviewWindow.h"
#include "app/ImageTransformWindow.h"
#include "results/LPWindow.h"
#include "results/StandardCurveWindow.h"
#include "widgets/ApplicationWindow.h"

#include <QList>
#include <QPointer>
#include <QRect>

#include <memory>

class DataTableWidget;
class FileIO;
class FileManager;
class Imager;
class ImagerManager;
class LaneDetectionTestDlg;
class QAction;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QMdiArea;
class QMdiSubWindow;
class QPrinter;
class QUndoGroup;
class QUndoStack;
class StandardsManager;
class ToolBoxDock;
class StartupGuideDialog;
class UndoViewWindow;

namespace Ui {
class MainWindow;
}

class MainWindow : public ApplicationWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~MainWindow() override;

    DocumentWindow* activeDocumentWindow() override;
    ScanDataItem* documentOf(DocumentWindow* window) const override;
    DocumentWindow* createDocumentWindow(ScanDataItem* document, bool readOnly, bool isNew) override;
    DocumentWindow* findDocumentWindow(ScanDataItem* document) override;
    bool closeDocumentWindow(DocumentWindow* window) override;
    void closeAllWindows() override;
    void closeSubWindow(QWidget* content) override;
    ProtocolWindow* findProtocolWindow(ProtocolWindow* window) override;
    ProtocolWindow* activeProtocolWindow() override;
    ProtocolWindow* createProtocolWindow(const ProtocolSettings& settings, const QString& name, const QString& path,
                                         int readOnly, bool show) override;
    bool closeProtocolWindow(ProtocolWindow* window) override;
    QPrinter* printer() override;
    QPrinter* setPrinter(QPrinter* printer) override;
    StatusBar* appStatusBar() override;
    void applyColorSettings(const ColorSettings& colors) override;
    FileManager* fileManager() override;
    FileIO* fileIO() override;
    StandardsManager* standardsManager() override;
    void setEditActionEnabled(int kind, bool enabled) override;

    QMdiArea* mdiArea() const { return mMdiArea; }
    QUndoGroup* undoGroup() const { return mUndoGroup.get(); }
    // The "Analysis Table" panel under the document area.
    DataTableWidget* analysisTable() const { return mAnalysisTable; }

    // ---- View menu: the Image Overview and Image Transform tool windows
    ImageOverviewWindow* imageOverviewWindow() const { return mImageOverviewWindow; }
    ImageTransformWindow* imageTransformWindow() const { return mImageTransformWindow; }

public slots:
    void on_actionImageOverview_triggered(bool checked);
    void on_actionImageTransform_triggered(bool checked);
    void onImageOverviewClosed(QObject* window);
    void onImageTransformClosed(QObject* window);

private:
    // Shows a new tool window where the last one of its kind was closed.
    void openToolWindow(QWidget* window, QRect* remembered, void (MainWindow::*closed)(QObject*));
    void closeToolWindow(QWidget* window);
    void deleteToolWindows();
    // The tool windows that are open now (a closed one is deleted), but for
    // the Standard Curve window, whose own show and hide slots do more.
    QList<QWidget*> openToolWindows() const;
    QPointer<ImageOverviewWindow> mImageOverviewWindow;
    QPointer<ImageTransformWindow> mImageTransformWindow;
    // Until the program ends; null rectangles until a window closed.
    QRect mImageOverviewGeometry;
    QRect mImageTransformGeometry;
    // ---- end of the tool windows

    // ---- the Lane Profile window (tool bar)
public:
    LPWindow* laneProfileWindow() const { return mLaneProfileWindow; }
public slots:
    void on_actionLaneProfile_triggered(bool checked);
    void onLaneProfileClosed(QObject* window);
private:
    void deleteLaneProfileWindow();
    QPointer<LPWindow> mLaneProfileWindow;
    // ---- end of the Lane Profile window

public:
    // ---- The Standard Curve window, opened by its tool-bar command
    StandardCurveWindow* standardCurveWindow() const { return mStandardCurveWindow; }
    // The curve the window opens on, from the tool box page shown.
    static int standardCurveForToolBoxPage(int page);

public slots:
    void on_actionStandardCurve_triggered(bool checked);
    void onStandardCurveClosed(QObject* window);

private:
    // Destroys the window, which stores its place.
    void closeStandardCurveWindow();
    QPointer<StandardCurveWindow> mStandardCurveWindow;
    // Where the window was and whether it was maximised when it closed.
    QRect mStandardCurveClosedGeometry;
    bool mStandardCurveClosedMaximized = false;
    // ---- end of the Standard Curve window

    // ---- File > Export: the TIFF exports and the table exports
public slots:
    void on_actionExport_Analysis_triggered();
    void on_actionExport_for_PulseNet_triggered();
    void on_actionExportLBToExcel_triggered();
    void on_actionExportLBToCSV_triggered();
    void on_actionExportVolToExcel_triggered();
    void on_actionExportVolToCSV_triggered();
    // Enables the entries for the active document each time the menu opens.
    void updateExportMenu();
    // ---- end of File > Export

public:
    // ---- The imager manager, made once the window is shown
    // Makes the manager, ties the status bar to it and starts it.
    void createImagerManager();
    // Deletes the manager (also at the end of the window, and from the event-loop guard).
    void releaseImagerManager();
    ImagerManager* imagerManager() const { return mImagerManager.get(); }
    // The default imager type the help documents are chosen by: where the
    // manager holds none, the user is asked for one over the parent first.
    static int documentsImagerType(ImagerManager* manager, QWidget* parent);
    // The press of an imager's front "Run" button: finds or opens the window
    // of its default protocol and runs it.
    void runDefaultProtocolForDevice(Imager* imager, unsigned long statusBits);

public slots:
    void onDeviceTriggered(Imager* imager, unsigned long statusBits);
    // "Default Protocols" is on the tool bar for the compact tray imager only.
    void onDefaultImagerChanged();
    // A vanished imager is still held by a run: that run stops and lets go.
    void onOpenImagerDisconnected(Imager* imager);
    void on_actionDefault_Instrument_triggered();
    void on_actionInstrument_Setup_triggered();
    void on_actionDefaultProtocolSetup_triggered();

private:
    struct ImagerManagerDeleter
    {
        void operator()(ImagerManager* manager) const;
    };
    std::unique_ptr<ImagerManager, ImagerManagerDeleter> mImagerManager;
    // ---- end of the imager manager

public:

    // "Lumisto 3.0", with the developer summary in developer mode.
    void updateWindowTitle();
    // The document windows in the order their sub-windows were created.
    QList<DocumentWindow*> documentWindows() const;
    // Closes every window with the save questions; false when one stays open.
    bool closeAllWithPrompt();
    // Where a stored geometry is put: on the screen that holds its top-left
    // corner (the primary one when none does), never outside it.
    static QRect placedGeometry(const QRect& stored, const QList<QRect>& screens, const QRect& primary);
    // Where a tool window opens the first time (its client area, global
    // coordinates): at a usable size along the top of the document area, from
    // its right edge leftwards, its frame (the client area grown by `frame`)
    // clear of the frames already `taken`; a full row goes on below, and when
    // the area is full the window goes where it covers none of their title
    // bars, cascaded from the top right corner.
    static QRect defaultToolWindowGeometry(const QSize& hint, const QRect& documentArea,
                                           const QList<QRect>& taken, const QMargins& frame);
    // Where the tray simulator's frame goes: its right edge on the main
    // window's right edge, its top at the main window's top plus toolBarBottom
    // (the tool bar's bottom within the main window), moved back inside the
    // screen where it would leave it.
    static QPoint simulatorPosition(const QRect& mainGeometry, int toolBarBottom, const QSize& frame,
                                    const QRect& screen);

    bool eventFilter(QObject* watched, QEvent* event) override;

    // ---- The Analysis Tool Box at the left of the document area.
    ToolBoxDock* toolBoxDock() const { return mToolBoxDock; }
    ZoomViewWidget* zoomViewOf(DocumentWindow* window) const override;
    QWidget* widgetOf(DocumentWindow* window) const override;
    QString titleTextOf(DocumentWindow* window) const override;
    // ---- Help, Start Page, Preferences, Snapshot and tool windows
    // Shows the Start Page when the user asked for it and the start opened no
    // window (no file given, no kept version opened).
    void showStartPageOnStart(bool windowsOpened);
    StartupGuideDialog* startPage() const { return mStartPage; }
    // The documents of the Help menu in the program folder for a default
    // imager type; empty when that type has none.
    static QString helpFilePath(int imagerType);
    static QString userGuidePath(int imagerType, const QString& localeName);
    static QString tutorialsPath();
    // The address the logo on the tool bar opens.
    static const char* const kMakerWebSite;
    UndoViewWindow* undoViewWindow() const { return mUndoViewWindow; }
    // The lane-detection Tester last opened, while it lives.
    LaneDetectionTestDlg* laneDetectTestWindow() const;

signals:
    void messageReceived(const QString& message);
    // Every file that the command line, a later start or the system asks to open.
    void openFileRequested(const QString& path);

public slots:
    void handleMessage(const QString& message);
    void processCommandLineParameters(const QString& files);
    void subWindowActivated(QMdiSubWindow* window);
    void on_actionAbout_triggered();
    void on_actionOpen_triggered();
    void on_actionSave_triggered();
    void on_actionSaveAs_triggered();
    void on_actionClose_triggered();
    void on_actionClose_All_triggered();
    void on_actionExit_triggered();
    void on_actionClear_Result_Menu_triggered();
    void on_actionNewProtocol_triggered();
    void on_actionClear_Protocol_Menu_triggered();
    void updateRecentProtocolMenu();
    // The File > Open dialog for protocols only, and for scan documents only.
    void openProtocol();
    void openResults();
    // Stops the run of every open protocol window.
    void onCancelAllRunningProtocols();
    void on_actionMenuUndo_triggered();
    void on_actionMenuRedo_triggered();
    void on_actionUndo_triggered();
    void on_actionRedo_triggered();
    void on_actionCopy_triggered();
    void on_actionCut_triggered();
    void on_actionPaste_triggered();
    void on_actionDelete_triggered();
    void on_actionSelect_All_triggered();
    void on_actionDataTable_triggered(bool checked);
    // The table's own hide button.
    void onDataTableHide();
    void on_actionImage_Info_triggered();
    void updateActionStates();
    void openRecentFile();
    void updateRecentFileMenu();
    void updateWindowMenu();
    void on_actionExport_Publication_triggered();
    void setActiveSubWindow(QWidget* window);
    void tileSubWindows();
    void horizontalTileSubWindows();
    void verticalTileSubWindows();
    // The active document window's zoom and centre, or its display
    // transform, for every other document window.
    void imitateZoomSubWindows();
    void imitateTransformSubWindows();
    void undoTextChanged(const QString& text);
    void redoTextChanged(const QString& text);

    // ---- Help, Start Page, Preferences, Snapshot and tool windows
    void on_actionLumisto_Help_triggered();
    void on_actionUserGuide_triggered();
    void on_actionTutorial_triggered();
    void on_actionQuickStart_triggered(bool checked = false);
    void onQuickStartClosed(QObject* page);
    void on_actionPreferences_triggered();
    void on_actionStyle_Sheet_Editor_triggered();
    void on_actionCapture_Screen_triggered();
    void on_actionUndoView_triggered(bool checked);
    void onUndoViewClosed(QObject* window);
    // Nothing yet: the page's default-protocol button only closes the page.
    void runDefaultProtocol();

    // ---- Report, report settings and page set-up
    void on_actionReport_triggered();
    void on_actionReportPreferences_triggered();
    void on_actionPage_Setup_triggered();
    void on_actionPrint_triggered();

    // ---- Prototype menu: the engineering tools, in the menu's order
    void on_actionLane_and_Band_triggered();
    void on_actionLane_Band_Tester_triggered();
    void on_actionSubtract_Background_triggered();
    // (Style Sheet Editor: above, with the tool windows)
    void on_actionGel_Cooking_triggered();
    void on_actionBand_Detection_triggered();
    void on_actionChessBoard_triggered();
    void on_actionHDR_Dialog_triggered();
    void on_actionImageProfile_triggered();
    void on_actionFlatFieldImage_triggered();
    void on_actionAverageImages_triggered();
    void on_actionCopyPasteLaneFrame_triggered();
    void on_actionMultiChannelViewer_triggered();
    void on_actionImageFilters_triggered();
    void on_actionSyntheticImage_triggered();
    void on_actionImageScaler_triggered();
    void on_actionBulbWarmup_triggered();
    void on_actionTranslation_triggered();
    void on_actionCrashTest_triggered();
    void on_actionPNV_Simulator_triggered();
    // The lane-detection Tester was accepted: it goes.
    void onLaneDetectTestClose();

protected:
    void closeEvent(QCloseEvent* event) override;
    // The tool windows go with the main window when it is minimised and come back with it.
    void changeEvent(QEvent* event) override;
    // Files dropped on the window open as if chosen in the Open dialog.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // A panel shown, hidden or docked again can raise the window's minimum
    // size, and Qt then grows the window past the screen's edge: it is kept
    // on the screen, and given back its size once the panel goes.
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool event(QEvent* event) override;

    // The document window a sub-window holds, and its document's undo stack;
    // null for any other content.
    virtual DocumentWindow* documentWindowOf(QMdiSubWindow* window) const;
    virtual QUndoStack* undoStackOf(DocumentWindow* window) const;

private:
    // The sub-window that holds the content widget, or null.
    QMdiSubWindow* subWindowOf(const QWidget* content) const;

    // ---- Prototype menu
    // Shows the menu in developer mode only and disables the entries whose tool is not built.
    void setupPrototypeMenu();
    QPointer<LaneDetectionTestDlg> mLaneDetectTestWindow;

    void openFile(const QString& path);
    // What a protocol run needs of this window's layer: result names, the
    // paper check and the report output of the new document window.
    void installProtocolRunServices();
    QList<ProtocolWindow*> protocolWindows() const;
    void placeOnScreen();
    void saveWindowGeometry();
    void arrangeDocumentWindows(int mode);
    void refreshUndoActions();
    void undoActive();
    void editActiveDocument(int code);
    void redoActive();
    // Puts the tool box dock beside whatever the central area holds.
    void createToolBoxDock();
    // Whether the shared printer can be used; a warning box when not.
    bool isPrinterReady();

    std::unique_ptr<Ui::MainWindow> ui;
    QMdiArea* mMdiArea = nullptr;
    DataTableWidget* mAnalysisTable = nullptr;
    QPointer<QMdiSubWindow> mCurrentSubWindow;
    // The sub-window whose close was just accepted: it stays in the area,
    // and may still be its current one, until it is deleted, but no command
    // can act on it any more.
    QPointer<QMdiSubWindow> mClosingSubWindow;
    StatusBar* mStatusBar = nullptr;
    std::unique_ptr<QUndoGroup> mUndoGroup;
    std::unique_ptr<QPrinter> mSharedPrinter;
    std::unique_ptr<FileManager> mFileManager;
    std::unique_ptr<StandardsManager> mStandards;
    FileIO* mFileIO = nullptr;
    QList<QAction*> mRecentFileActions;
    QAction* mRecentFilesSeparator = nullptr;
    QList<QAction*> mRecentProtocolActions;
    QAction* mRecentProtocolsSeparator = nullptr;
    ToolBoxDock* mToolBoxDock = nullptr;

    // ---- Help, Start Page, Preferences, Snapshot and tool windows
    void setupToolBarLogo();
    // Hands a document of the program folder to the desktop; false when it is not there.
    bool openProgramDocument(const QString& path);
    // Brings the protocol windows that lay whole in the document area before
    // it shrank from `oldSize` back inside it, and gives a window fitted so
    // its place and size back as the room returns.
    void fitSubWindowsToArea(const QSize& oldSize);
    // A sub-window moved or shrunk for lack of room: where it was (`placed`)
    // and where the fit put it (`fitted`); a window no longer at `fitted` was
    // moved by the user, and keeps the place the user gave it.
    struct SubWindowFit {
        QPointer<QMdiSubWindow> window;
        QRect placed;
        QRect fitted;
    };
    QList<SubWindowFit> mSubWindowFits;
    // Gives a tool window the place it had when it closed, as it was where
    // that lies whole on a screen; without one, its first place (see
    // defaultToolWindowGeometry) beside the tool windows open.
    void placeToolWindow(QWidget* window, const QRect& remembered);
    // The frames of the tool windows shown, `except` left out.
    QList<QRect> toolWindowFrames(const QWidget* except) const;
    // Whether a window given the client rectangle `client` would lie over
    // the title bar of another tool window shown.
    bool coversToolWindowTitle(const QRect& client, const QWidget* window) const;
    // The client rectangle of a tool window moved, and shrunk where it must
    // be, so that its frame (`frame` around it) lies whole on the screen that
    // holds the frame's top-left corner, this window's screen when none does;
    // `areas`: the screens' work areas, all available areas when empty.
    QRect wholeOnScreen(const QRect& client, const QMargins& frame, QList<QRect> areas = {}) const;
    // Once a tool window is shown: its layout may have made it larger than
    // the place it was given; where its frame is then not whole on a screen,
    // it is fitted again. A first place was computed with a frame guessed
    // (a maximised main window has no borders): it is looked at again once
    // the window system has framed the window.
    void keepToolWindowOnScreen(QWidget* window, bool firstPlace);
    // The fit above with the frame known so far; true when the window's own
    // frame was known (in device pixels where the window system tells them)
    // and it needs no more fitting.
    bool fitToolWindow(QWidget* window);
    // The size a tool window not shown yet will have at its size hint, once
    // its style and layout have set it up as showing it would.
    static QSize preparedSizeHint(QWidget* window);
    // The window manager's frame around a tool window: that of one seen
    // before, else this window's while it is in normal state (a maximised
    // one has no borders); none before it is shown or without a window
    // manager.
    QMargins estimatedFrameMargins() const;
    // The last frame a tool window was seen with.
    QMargins mToolWindowFrame;
    // Moves the frame, and shrinks the window when it must, into the
    // available area of its screen.
    void keepOnScreen();
    // Runs keepOnScreen once the window system has handled what is pending;
    // one run however often it is asked for meanwhile.
    void queueKeepOnScreen();
    // The size the window had before a panel's minimum size grew it; invalid
    // when it was not grown.
    QSize mSizeBeforeGrowth;
    bool mKeepOnScreenQueued = false;
    // Until the window system has framed the window after its first show.
    bool mAwaitingFrame = true;
    QSize mPlacedSize;
    bool mRestoringSize = false;
    StartupGuideDialog* mStartPage = nullptr;
    UndoViewWindow* mUndoViewWindow = nullptr;
    // Where the tool window was when it closed; invalid until then.
    QRect mUndoViewGeometry;
};
