// Measures the squares of a chess-board target: a click on the active
// document's image takes the row through it, finds where the row crosses its
// mean level, and reports how regular the edges are, how many squares the row
// spans, the edge distances and a plot of the row.
#pragma once

#include "results/PlotDialog.h"

#include <QDialog>
#include <QPoint>
#include <QPointer>

#include <memory>
#include <vector>

class ApplicationWindow;
class ChessBoardHandler;
class QGraphicsLineItem;
class ZoomViewWidget;

namespace Ui {
class ChessBoardDialog;
}

class ChessBoardDialog : public QDialog
{
    Q_OBJECT

public:
    struct RowMeasure
    {
        int mean = 0;
        std::vector<int> edges;
        double sd = -1.0;
        double squares = -1.0;
    };
    // The mean crossings of one row and what they say about its squares.
    static RowMeasure measureRow(const uint16_t* row, int width);

    ChessBoardDialog(ApplicationWindow* app, QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~ChessBoardDialog() override;

    ChessBoardHandler* handler() const;
    // The plot of the last measurement; null before the first.
    PlotDialog* plotDialog() const { return mPlotDialog; }

public slots:
    void onClickedOnImage(const QPoint& position);

private:
    void installHandler();

    std::unique_ptr<Ui::ChessBoardDialog> ui;
    ApplicationWindow* mApp = nullptr;
    int mClickX = 0;
    int mClickY = -1;
    // The view the tool went to; the dialog may outlive it.
    QPointer<ZoomViewWidget> mView;
    ChessBoardHandler* mHandler = nullptr;
    QPointer<PlotDialog> mPlotDialog;
    // Only the tool's own marker goes; the controllers' items stay.
    QGraphicsLineItem* mMarker = nullptr;
    QPointer<QObject> mMarkerScene;
};
