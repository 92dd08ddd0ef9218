/*
 * Finds an item's legend entry through the plot's own item key and keeps the entry's tick, the
 * item's visibility and the drawn plot in agreement.
 */
#include "results/PlotLegend.h"

#include <qwt_legend.h>
#include <qwt_legend_label.h>
#include <qwt_plot.h>
#include <qwt_plot_item.h>

bool isLegendItemChecked(const QwtPlot& plot, QwtPlotItem* item)
{
    const auto* legend = qobject_cast<const QwtLegend*>(plot.legend());
    auto* label = legend ? qobject_cast<QwtLegendLabel*>(legend->legendWidget(plot.itemToInfo(item))) : nullptr;
    return label && label->isChecked();
}

void showLegendItem(QwtPlot& plot, QwtPlotItem* item, bool on)
{
    if (!item)
        return;
    item->setVisible(on);
    // An item without an entry is still shown or hidden; only the tick is left out.
    if (auto* legend = qobject_cast<QwtLegend*>(plot.legend())) {
        if (auto* label = qobject_cast<QwtLegendLabel*>(legend->legendWidget(plot.itemToInfo(item))))
            label->setChecked(on);
    }
    plot.replot();
}
