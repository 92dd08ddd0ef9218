// The Relative tab of the "Quantity Tools" page: with "Select" checked, a
// click on a band of the image makes it the lane frame's reference band (or
// clears it when it already is), one undo step each. The analysis relates
// every band's volume to the reference band's.
//
// The tab never connects to the main window itself: its container hands it
// every change of the active document window while it is shown.
#pragma once

#include "toolboxes/ToolBoxWidget.h"

#include <QPoint>

#include <memory>

namespace Ui {
class RelQuantityToolBoxWidget;
}

class RelQuantityToolBoxWidget : public ToolBoxWidget
{
    Q_OBJECT

public:
    RelQuantityToolBoxWidget(const QString& title, ApplicationWindow* applicationWindow, QWidget* parent = nullptr,
                             Qt::WindowFlags flags = Qt::WindowFlags());
    ~RelQuantityToolBoxWidget() override;

    Ui::RelQuantityToolBoxWidget* form() const { return ui.get(); }

    void activate() override;
    void deactivate() override;

    void installHandler(DocumentWindow* window);
    void updateControls(DocumentWindow* window);
    void clearHint();

public slots:
    void on_refButton_clicked();
    void onBandClicked(int laneFrameId, int laneId, int bandId, QPoint globalPos);
    void onActiveDocumentChanged(DocumentWindow* current, DocumentWindow* previous) override;

private:
    std::unique_ptr<Ui::RelQuantityToolBoxWidget> ui;
};
