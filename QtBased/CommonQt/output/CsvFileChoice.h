// The save dialog of the table exports' CSV commands.
#pragma once

#include <QString>

class ScanDataItem;

// Asks for the CSV file in the document's folder (for a document never saved
// the last save folder, or its nearest existing parent), proposing the
// document's name. The chosen file's absolute path, whose folder becomes the
// last save folder; empty when the user cancelled.
QString chooseCsvFile(const ScanDataItem* document, const QString& documentName);
