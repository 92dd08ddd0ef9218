// The Lanes tab of the "Lane and Bands" page: creates the lanes of the active
// document automatically or as a given number of evenly spaced lanes, puts the
// window's lane frame item into the frame and lane editing modes, deletes all
// lanes and sets the rolling-disk background subtraction of lanes. Every model
// change goes through the document's lane-and-band controller as an undo step;
// the controls follow the document's lane-and-band manager.
#pragma once

#include "toolboxes/LaneFrameEditingTab.h"

#include <memory>

class LaneAndBandManager;
class QAbstractButton;
class QButtonGroup;

namespace Ui {
class LaneToolBoxWidget;
}

class LaneToolBoxWidget : public LaneFrameEditingTab
{
    Q_OBJECT

public:
    LaneToolBoxWidget(const QString& title, ApplicationWindow* applicationWindow, QWidget* parent = nullptr,
                      Qt::WindowFlags flags = Qt::WindowFlags());
    ~LaneToolBoxWidget() override;

    Ui::LaneToolBoxWidget* form() const { return ui.get(); }

    void showFrameAndLanes(DocumentWindow* window);
    void updateControls(DocumentWindow* window);
    // Asks before existing lanes are replaced; true when there are none or
    // the user agreed (they are then deleted as one undo step).
    bool confirmDeleteExistingLanes(ScanDataItem* document);

public slots:
    void on_autoCreateButton_clicked();
    void on_manualCreateButton_clicked();
    void on_resizeFrameButton_clicked();
    void on_adjustFrameButton_clicked();
    void on_deleteFrameButton_clicked();
    void on_moveLaneButton_clicked();
    void on_adjustLaneButton_clicked();
    void on_widthLaneButton_clicked();
    void on_addLaneButton_clicked();
    void on_deleteLaneButton_clicked();
    void on_bkgCheckBox_clicked(bool checked);
    void on_bkgPushButton_clicked();
    void onLaneFrameModified(int frameId);
    void onLaneSelected(int frameId, int laneId);

protected:
    void connectManager(LaneAndBandManager* manager) override;
    void refreshControls(DocumentWindow* window) override { updateControls(window); }
    void showEditedItems(DocumentWindow* window) override { showFrameAndLanes(window); }

private:
    void setBackgroundControlsEnabled(bool enabled);

    std::unique_ptr<Ui::LaneToolBoxWidget> ui;
};
