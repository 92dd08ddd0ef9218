// The Bands tab of the "Lane and Bands" page: asks for the band detection
// dialog (a protocol step page, shown by whoever holds the tool box) and puts the window's lane frame item into the band editing modes (adjust a
// band's boundaries, add a band, delete a band). Model changes go through the
// document's lane-and-band controller; the buttons follow its manager.
#pragma once

#include "toolboxes/LaneFrameEditingTab.h"

#include <memory>

class LaneAndBandManager;
class ScanDataItem;
class QAbstractButton;
class QButtonGroup;

namespace Ui {
class BandToolBoxWidget;
}

class BandToolBoxWidget : public LaneFrameEditingTab
{
    Q_OBJECT

public:
    BandToolBoxWidget(const QString& title, ApplicationWindow* applicationWindow, QWidget* parent = nullptr,
                      Qt::WindowFlags flags = Qt::WindowFlags());
    ~BandToolBoxWidget() override;

    Ui::BandToolBoxWidget* form() const { return ui.get(); }

    void updateButtons(DocumentWindow* window);

signals:
    // Detect Bands found or made a lane frame; the receiver runs the dialog
    // before the emit returns.
    void bandDetectionRequested(ScanDataItem* document, int frameId);

public slots:
    void on_adjustButton_clicked();
    void on_addButton_clicked();
    void on_deleteButton_clicked();
    void on_detectBandsButton_clicked();
    void onLaneFrameModified(int frameId);

protected:
    void connectManager(LaneAndBandManager* manager) override;
    void refreshControls(DocumentWindow* window) override { updateButtons(window); }
    void showEditedItems(DocumentWindow* window) override { showLanesAndBands(window); }

private:
    std::unique_ptr<Ui::BandToolBoxWidget> ui;
};
