// The Absolute tab of the "Quantity Tools" page: with "Select" checked, a
// click on a band of the image asks for its known quantity and makes it a
// quantity standard; the tab lists the frame's standard bands, removes one
// again, and edits the document's quantity settings (units, regression
// method, through origin). The analysis fits the quantity curve through the
// standards and gives every other band its quantity. Every change is one
// undo step on the document's stack.
//
// Like the Relative tab it hears of the active document window only through
// its container.
#pragma once

#include "toolboxes/ToolBoxWidget.h"

#include <QPoint>
#include <QPointer>

#include <memory>

class LaneAndBandManager;
class QItemSelection;
class QStandardItemModel;

namespace Ui {
class AbsQuantityToolBoxWidget;
}

class AbsQuantityToolBoxWidget : public ToolBoxWidget
{
    Q_OBJECT

public:
    // User-role values of the list's columns.
    enum { LaneIdColumn = 0, BandIdColumn = 1, LaneFrameIdColumn = 2 };

    AbsQuantityToolBoxWidget(const QString& title, ApplicationWindow* applicationWindow, QWidget* parent = nullptr,
                             Qt::WindowFlags flags = Qt::WindowFlags());
    ~AbsQuantityToolBoxWidget() override;

    Ui::AbsQuantityToolBoxWidget* form() const { return ui.get(); }
    QStandardItemModel* model() const { return mModel; }

    void activate() override;
    void deactivate() override;

    void refreshStandardsList(int laneFrameId);
    void attachDocumentWindow(DocumentWindow* window);
    void updateControls(DocumentWindow* window);
    void clearHint();

    // Where a dialog of the given frame size goes for a press at the point:
    // there, moved left and up as far as needed to lie inside the available
    // area of the screen.
    static QPoint dialogPosition(const QPoint& globalPos, const QSize& frameSize, const QRect& available);

public slots:
    void on_absButton_clicked();
    void onBandClicked(int laneFrameId, int laneId, int bandId, QPoint globalPos);
    void on_deleteButton_clicked();
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void on_unitsComboBox_currentIndexChanged(int index);
    void on_fitComboBox_currentIndexChanged(int index);
    void on_originCheckBox_clicked(bool checked);
    void onLaneFrameModified(int laneFrameId);
    void onActiveDocumentChanged(DocumentWindow* current, DocumentWindow* previous) override;

private:
    void detachDocumentWindow(DocumentWindow* window);
    // The settings controls show the manager's values, without recording anything.
    void showQuantitySettings(LaneAndBandManager* manager);
    void pushSetting(int value, int kind);

    std::unique_ptr<Ui::AbsQuantityToolBoxWidget> ui;
    QStandardItemModel* mModel = nullptr;
    // The manager whose changes rebuild the list; null once its document is gone.
    QPointer<LaneAndBandManager> mManager;
};
