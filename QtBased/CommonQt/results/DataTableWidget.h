// The "Analysis Table": a panel of the main window that shows the analysis
// results of the active document as the lane-and-band table or the volume
// table, chosen by two tabs at its bottom. Its tool bar opens the display
// options, turns the table, copies and exports it, and hides the panel. The
// panel follows the active document only while it is shown.
#pragma once

#include <QWidget>

#include <memory>

class ApplicationWindow;
class DocumentWindow;
class MultiLaneTableWidget;
class QAction;
class QLabel;
class QScrollBar;
class QStackedWidget;
class QTabBar;
class QToolBar;
class VolumeTableWidget;

class DataTableWidget : public QWidget
{
    Q_OBJECT

public:
    enum EWhichPage { LaneAndBandPage = 0, VolumePage = 1, MessagePage = 2 };
    Q_ENUM(EWhichPage)

    explicit DataTableWidget(ApplicationWindow* applicationWindow, QWidget* parent = nullptr,
                             Qt::WindowFlags flags = Qt::WindowFlags());
    ~DataTableWidget() override;

    // Showing attaches the current tab's table to the active document;
    // hiding detaches it.
    void setVisible(bool visible) override;

    MultiLaneTableWidget* laneAndBandTable() const { return mLaneTable; }
    VolumeTableWidget* volumeTable() const { return mVolumeTable; }
    QTabBar* tabBar() const { return mTabBar; }
    QStackedWidget* pages() const { return mPages; }
    QLabel* messageLabel() const { return mMessage; }
    QScrollBar* bottomScrollBar() const { return mScrollBar; }
    QAction* orientationAction() const { return mOrientationAction; }
    QAction* settingsAction() const { return mSettingsAction; }
    QAction* copyAction() const { return mCopyAction; }
    QAction* exportAction() const { return mExportAction; }
    QAction* spreadsheetAction() const { return mSpreadsheetAction; }
    QAction* hideAction() const { return mHideAction; }

signals:
    // The "Hide" command; the shell hides the panel and unchecks its command.
    void hideWidget();

public slots:
    void onSettings();
    void onHorizVertical();
    void onCopyLanes();
    void onExportToFile();
    void onExportExcel();
    void onExportNumbers();
    void onActiveDocumentWindowChanged(DocumentWindow* current, DocumentWindow* previous);
    void onTabCurrentChanged(int index);
    void onShowPage(DataTableWidget::EWhichPage page, const QString& text);
    void setScrollBarRange(int minimum, int maximum);

private:
    void buildToolBar();
    void buildUi();
    void setActionsEnabled(bool on);
    void onShown();
    void onHidden();
    // The exporter of the current tab for the active document, or null when
    // there is nothing to export.
    std::unique_ptr<class AnalysisTableExporter> currentExporter() const;

    ApplicationWindow* mApplicationWindow;
    QStackedWidget* mPages = nullptr;
    QLabel* mMessage = nullptr;
    MultiLaneTableWidget* mLaneTable = nullptr;
    VolumeTableWidget* mVolumeTable = nullptr;
    QTabBar* mTabBar = nullptr;
    QScrollBar* mScrollBar = nullptr;
    QToolBar* mToolBar = nullptr;
    QAction* mOrientationAction = nullptr;
    QAction* mSettingsAction = nullptr;
    QAction* mCopyAction = nullptr;
    QAction* mExportAction = nullptr;
    QAction* mSpreadsheetAction = nullptr;
    QAction* mHideAction = nullptr;
    // Nothing is attached yet when the shell hides the new panel.
    bool mFirstHide = true;
    bool mShown = false;
};

