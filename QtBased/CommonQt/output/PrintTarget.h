// Where a print on the shared printer goes. A printer told to write a file
// needs no printing system at all, so only a print to paper asks whether a
// printer queue exists and is ready. On a desktop without any printer queue
// (common on Linux) the printer writes PDF files only: a print to paper then
// says plainly that no printer is configured.
#pragma once

#include <QString>

class QPrinter;

enum class PrintTarget {
    File,      // the printer writes the file it was given
    NoPrinter, // paper asked for, and there is no printer queue at all
    Queue      // paper, on a named or the default printer queue
};

PrintTarget printTarget(const QPrinter* printer);

// "No printer is configured."
QString noPrinterText();
