#include "wizards/InstrumentResources.h"

#include <QtGlobal>

void initInstrumentResources()
{
    Q_INIT_RESOURCE(instQt);
}
