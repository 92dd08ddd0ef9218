// The documents that imports of other files build: one channel holding the
// image read from the file, named after the file, with the file's path and a
// history line saying where it came from. The document stays new, so Save
// asks for a name; the open-document registry registers the path and lists
// the document. On failure nothing is left: the exception names the cause.
#pragma once

#include <QString>

#include <memory>

class ScanDataItem;

std::unique_ptr<ScanDataItem> importTiffDocument(const QString& path);
std::unique_ptr<ScanDataItem> importFlatFieldDatDocument(const QString& path);
std::unique_ptr<ScanDataItem> importImageFileDocument(const QString& path);
// An older scan file: refused unless its imager model is one we import (any
// model in developer mode); the document's protocol says imager type 0 and
// exposure mode 1, its description is the file's.
std::unique_ptr<ScanDataItem> importLegacyScanDocument(const QString& path);

// The model text starts with one of the imager models whose older scan files
// are imported, letter case counting.
bool isSupportedLegacyImagerType(const QString& model);
