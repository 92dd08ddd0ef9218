/*
 * Refills a combo box from a function that maps an index to a name, with the regression and units
 * choosers differing only in count and name source.
 */
#include "toolboxes/QuantityComboFill.h"

#include "curves/QuantityStandardRegression.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QString>

#include <functional>
#include <string>

namespace {

// A null combo is ignored. With 3 entries, an index of 3 or -1 is skipped, and the first entry
// stays current because adding to an empty combo selects it.
void fillCombo(QComboBox* combo, int count, const std::function<std::wstring(int)>& name, int currentIndex)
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
    fillCombo(combo, 3, [](int i) { return OstrelNative::quantityRegressionName(i, false); }, currentIndex);
}

void fillQuantityUnitsCombo(QComboBox* combo, int currentIndex)
{
    fillCombo(combo, OstrelNative::kQuantityUnitCount, OstrelNative::quantityUnitName, currentIndex);
}
