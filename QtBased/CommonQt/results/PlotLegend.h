// The checkable legend of a plot: a ticked entry shows its curve, an
// unticked one hides it.
#pragma once

class QwtPlot;
class QwtPlotItem;

bool isLegendItemChecked(const QwtPlot& plot, QwtPlotItem* item);
// Shows or hides the item, ticks its legend entry to match and redraws.
void showLegendItem(QwtPlot& plot, QwtPlotItem* item, bool on);
