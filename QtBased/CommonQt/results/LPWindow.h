// The "Lane Profile" window: the intensity profile of the lane selected in the
// active document, with zoom buttons, the "Scale to fit graph" and "Include
// Background" options, the band attribute written on the bands, and a
// read-out of the relative front and intensity under the mouse. Without a
// selected lane it shows "No lane profile available". It follows the active
// document by itself (through its controller) and keeps none.
#pragma once

#include "widgets/ToolbarWidget.h"

#include <QString>

class ApplicationWindow;
class LaneAndBandManager;
class LPWidget;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QStackedWidget;
class QStatusBar;
class QToolBar;

class LPWindow : public ToolbarWidget
{
    Q_OBJECT

public:
    explicit LPWindow(ApplicationWindow* applicationWindow, QWidget* parent = nullptr);
    ~LPWindow() override;

    QRect snapshotRect() const override;
    void setSnapshotMode(bool on) override;
    void refreshForDocument(LaneAndBandManager* manager);

    LPWidget* plot() const { return mPlot; }
    QStackedWidget* pages() const { return mPages; }
    QToolBar* toolBar() const { return mToolBar; }
    QStatusBar* statusBar() const { return mStatusBar; }
    QAction* zoomInAction() const { return mZoomIn; }
    QAction* zoomOutAction() const { return mZoomOut; }
    QLabel* rfValueLabel() const { return mRfValue; }
    QLabel* intensityValueLabel() const { return mIntensityValue; }
    QLabel* messageLabel() const { return mMessage; }
    QCheckBox* scalingCheckBox() const { return mScaling; }
    QCheckBox* backgroundCheckBox() const { return mBackground; }
    QComboBox* bandAttributeCombo() const { return mAttributes; }

public slots:
    void onEmptyDisplay(bool empty, int laneNumber);
    void onRfChanged(float rf, int intensity);
    void onScalingCheckBoxTriggered(bool on);
    void onIncludeBackgroundCBTriggered(bool on);
    void onShowBandAttributeIndexChanged(int index);

private:
    void buildToolBar();
    void buildLayout();
    void connectControls();
    void showMessage(const QString& text);
    void setOptionsEnabled(bool on);

    QString mMessageText;
    ApplicationWindow* mApplicationWindow;
    QStackedWidget* mPages = nullptr;
    LPWidget* mPlot = nullptr;
    QToolBar* mToolBar = nullptr;
    QAction* mZoomIn = nullptr;
    QAction* mZoomOut = nullptr;
    QStatusBar* mStatusBar = nullptr;
    QLabel* mRfValue = nullptr;
    QLabel* mIntensityCaption = nullptr;
    QLabel* mIntensityValue = nullptr;
    QLabel* mMessage = nullptr;
    QCheckBox* mScaling = nullptr;
    QLabel* mAttributeLabel = nullptr;
    QComboBox* mAttributes = nullptr;
    QCheckBox* mBackground = nullptr;
};
