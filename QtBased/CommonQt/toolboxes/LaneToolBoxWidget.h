// The Lanes tab of the "Lane and Bands" page: creates the lanes of the active
// document automatically or as a given number of evenly spaced lanes, puts the
// window's lane frame item into the frame and lane editing modes, deletes all
// lanes and sets the rolling-disk background subtraction of lanes. Every model
// change goes through the document's lane-and-band controller as an undo step;
// the controls follow the document's lane-and-band manager.
#pragma once

#include "toolboxes/ToolBoxWidget.h"

#include <QPointer>

#include <memory>

class LaneAndBandManager;
class QAbstractButton;
class QButtonGroup;

namespace Ui {
class LaneToolBoxWidget;
}

class LaneToolBoxWidget : public ToolBoxWidget
{
    Q_OBJECT

public:
    LaneToolBoxWidget(const QString& title, ApplicationWindow* applicationWindow, QWidget* parent = nullptr,
                      Qt::WindowFlags flags = Qt::WindowFlags());
    ~LaneToolBoxWidget() override;

    // The container forwards these; the tab does not connect itself.
    void activate() override;
    void deactivate() override;

    // The lane frame item's mode and info text of an editing button; -1 and
    // empty for any other button.
    int toolModeOf(QAbstractButton* button) const;
    QString infoTextOf(QAbstractButton* button) const;
    QString infoText() const;
    bool isInfoIconShown() const;
    // The checked editing button, or null.
    QAbstractButton* checkedButton() const;
    Ui::LaneToolBoxWidget* form() const { return ui.get(); }

    void clearInfo();
    void uncheckOtherButtons(QAbstractButton* button);
    void showFrameAndLanes(DocumentWindow* window);
    void updateControls(DocumentWindow* window);
    // Asks before existing lanes are replaced; true when there are none or
    // the user agreed (they are then deleted as one undo step).
    bool confirmDeleteExistingLanes(ScanDataItem* document);

public slots:
    void onActiveDocumentChanged(DocumentWindow* current, DocumentWindow* previous) override;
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

private:
    // What a click on an editing button does, whichever it is.
    void editingButtonClicked(QAbstractButton* button);
    // Unchecks the checked editing button, sets mode 0 and clears the info.
    void releaseTool();
    void attach(DocumentWindow* window);
    void detach();
    void setBackgroundControlsEnabled(bool enabled);

    std::unique_ptr<Ui::LaneToolBoxWidget> ui;
    QButtonGroup* mEditGroup = nullptr;
    // The manager whose signals reach this tab; null once its document is gone.
    QPointer<LaneAndBandManager> mManager;
};
