// The gel type choice of the hood imaging page: a combo box of the gel types
// offered for an application's sample category, each entry's item data its id.
#pragma once

class QComboBox;

class GelTypeList
{
public:
    // Refills the box. The entry kept current is the box's present choice when
    // it has one, else the given id; 0 asks for the first entry. The refill
    // emits no change of index: a caller that stores the choice reads it back.
    static void populate(QComboBox* comboBox, int sampleCategory, int gelTypeToKeep);
};
