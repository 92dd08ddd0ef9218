/*
 * Tells a print into a file from one to a printer queue and supplies the message for a system
 * without a queue.
 */
#include "output/PrintTarget.h"

#include "system/OsServices.h"

#include <QCoreApplication>
#include <QPrinter>

PrintTarget printTarget(const QPrinter* printer)
{
    // Tested first, so a print to a file does not ask for a default printer.
    if (printer && !printer->outputFileName().isEmpty())
        return PrintTarget::File;
    if (!printer || (printer->printerName().isEmpty() && OstrelNative::printerSystem().defaultPrinterName().empty()))
        return PrintTarget::NoPrinter;
    return PrintTarget::Queue;
}

QString noPrinterText()
{
    return QCoreApplication::translate("PrintTarget", "No printer is configured.");
}
