/*
 * Registers three compiled-in resource sets; Q_INIT_RESOURCE works only outside a namespace.
 */
#include "widgets/CommonResources.h"

#include <QtGlobal>

void initCommonResources()
{
    Q_INIT_RESOURCE(commonQt);
    Q_INIT_RESOURCE(toolboxes);
    Q_INIT_RESOURCE(volumeannotation);
}
