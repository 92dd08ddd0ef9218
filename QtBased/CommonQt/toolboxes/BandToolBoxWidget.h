// The Bands tab of the "Lane and Bands" page: opens the band detection dialog
// and puts the window's lane frame item into the band editing modes (adjust a
// band's boundaries, add a band, delete a band). Model changes go through the
// document's lane-and-band controller; the buttons follow its manager.
#pragma once

#include "toolboxes/ToolBoxWidget.h"

#include <QPointer>

#include <memory>

class BandDetectionDialog;
class LaneAndBandManager;
class QAbstractButton;
class QButtonGroup;

namespace Ui {
class BandToolBoxWidget;
}

class BandToolBoxWidget : public ToolBoxWidget
{
    Q_OBJECT

public:
    BandToolBoxWidget(const QString& title, ApplicationWindow* applicationWindow, QWidget* parent = nullptr,
                      Qt::WindowFlags flags = Qt::WindowFlags());
    ~BandToolBoxWidget() override;

    void activate() override;
    void deactivate() override;

    int toolModeOf(QAbstractButton* button) const;
    QString infoTextOf(QAbstractButton* button) const;
    QString infoText() const;
    bool isInfoIconShown() const;
    QAbstractButton* checkedButton() const;
    Ui::BandToolBoxWidget* form() const { return ui.get(); }

    void clearInfo();
    void uncheckOtherButtons(QAbstractButton* button);
    void updateButtons(DocumentWindow* window);

public slots:
    void onActiveDocumentChanged(DocumentWindow* current, DocumentWindow* previous) override;
    void on_adjustButton_clicked();
    void on_addButton_clicked();
    void on_deleteButton_clicked();
    void on_detectBandsButton_clicked();
    void onLaneFrameModified(int frameId);

private:
    void editingButtonClicked(QAbstractButton* button);
    void releaseTool();
    void attach(DocumentWindow* window);
    void detach();

    std::unique_ptr<Ui::BandToolBoxWidget> ui;
    QButtonGroup* mEditGroup = nullptr;
    QPointer<LaneAndBandManager> mManager;
};
