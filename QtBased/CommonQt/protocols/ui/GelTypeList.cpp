/*
 * Reads the present choice before the box is cleared, then refills it with signals blocked; if the
 * wanted id is not among the new entries, the first one stays current, as a combo box selects it
 * by itself.
 */
#include "protocols/ui/GelTypeList.h"

#include "protocols/GelTypes.h"

#include <QComboBox>
#include <QSignalBlocker>

void GelTypeList::populate(QComboBox* comboBox, int sampleCategory, int gelTypeToKeep)
{
    int keep = gelTypeToKeep;
    if (keep != 0 && comboBox->currentIndex() >= 0)
        keep = comboBox->currentData().toInt();
    const QSignalBlocker blocker(comboBox);
    comboBox->clear();
    for (int id : GelTypes::offered(sampleCategory))
        comboBox->addItem(GelTypes::name(id), id);
    const int index = comboBox->findData(keep);
    if (index >= 0)
        comboBox->setCurrentIndex(index);
}
