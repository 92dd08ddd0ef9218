/*
 * Registers the picture resources through a function-local static, whose initialiser runs once.
 */
#include "wizards/InstrumentResources.h"

#include <QtGlobal>

// Stands outside any namespace, as Q_INIT_RESOURCE requires.
static void registerInstQt()
{
    Q_INIT_RESOURCE(instQt);
}

void initInstrumentResources()
{
    static const bool registered = (registerInstQt(), true);
    Q_UNUSED(registered);
}
