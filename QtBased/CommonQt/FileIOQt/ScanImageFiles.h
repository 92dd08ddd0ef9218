// Scan images in and out of image files: the channel image of a document is
// built from what a file reader found, and handed to the TIFF writer with the
// description it carries.
#pragma once

#include "ImageFileData.h"

#include <QString>

class ScanImage;

// A new scan image that takes the pixels and the scaler of the data; the
// caller owns it.
ScanImage* newScanImageFromFile(ImageFileData&& data);
// What the TIFF writer takes of a scan image beside its pixels and scaler.
ImageFileInfo imageFileInfo(const ScanImage& image);

// Reads one TIFF image as a new scan image owned by the caller; throws
// TIFFException or another library exception.
ScanImage* readTiffScanImage(const QString& path);
// Writes one channel image in an export kind (kTiffExportForAnalysis or
// kTiffExportForPulseNet); throws TIFFException.
void writeTiffImage(const ScanImage& image, const QString& path, int exportKind);

// Gives the target the source's zero-is-black setting, data ceiling, byte
// order, physical size and whether it is known, units and acquisition
// attributes.
void copyImageProperties(const ScanImage& source, ScanImage& target);
