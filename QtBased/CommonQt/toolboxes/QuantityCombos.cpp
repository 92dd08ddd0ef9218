/*
 * Both choosers share one template that empties the combo, adds one name per index and then
 * restores the wanted entry.
 */
#include "toolboxes/QuantityCombos.h"

#include "curves/QuantityStandardRegression.h"

#include <QComboBox>
#include <QSignalBlocker>

namespace {

// Does nothing for a null combo. The blocker lasts until return, so neither clearing, adding nor
// the final selection is signalled.
template <typename Name>
void fill(QComboBox* combo, int count, int currentIndex, Name name)
{
    if (!combo)
        return;
    const QSignalBlocker blocker(combo);
    combo->clear();
    for (int i = 0; i < count; ++i)
        combo->addItem(QString::fromStdWString(name(i)));
    if (currentIndex >= 0 && currentIndex < count)
        combo->setCurrentIndex(currentIndex);
}

} // namespace

void fillQuantityRegressionCombo(QComboBox* combo, int currentIndex)
{
    // The count is the last method's value plus one, which relies on the methods being numbered
    // from 0 without gaps.
    fill(combo, OstrelNative::EQuantityCubicSpline + 1, currentIndex,
         [](int i) { return OstrelNative::quantityRegressionName(i, false); });
}

void fillQuantityUnitsCombo(QComboBox* combo, int currentIndex)
{
    fill(combo, OstrelNative::kQuantityUnitCount, currentIndex, OstrelNative::quantityUnitName);
}
