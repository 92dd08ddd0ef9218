// Flat-field DAT files of the gel imagers: a 32-byte camera serial field, the
// length of the subsampled flat data and the data as the instrument's
// controller stores it. Read as an image for inspection.
#pragma once

#include "ImageFileData.h"

#include <QString>

#include <cstdint>
#include <memory>

// By name only: the file name ends in ".DAT", in any case.
bool isFlatFieldDatFile(const QString& path);

class ScanImage;

// The 1392 x 1040 flat the file holds, turned by half a turn as the camera
// sees it, as a new image owned by the caller; `serialNumber` receives the
// camera serial text. Throws the decoder's exception, or "SubFlat read error"
// for any other failure.
ScanImage* readFlatFieldDatImage(const QString& path, QString& serialNumber);
ImageFileData readFlatFieldDatData(const QString& path, QString& serialNumber);

// The full-size flat from subsampled data: a header of the largest and the
// smallest value (16-bit little-endian each), then one byte per grid point of
// (height / cell + 1) rows and (width / cell + 1) columns, bilinear between
// grid points and smoothed with the 9 x 9 weighted mean. Throws "Error in
// subsampled data size." when the data is shorter than the grid.
std::unique_ptr<OstrelNative::RawImage> decodeSubsampledFlat(const uint8_t* data, int64_t length,
                                                             OstrelNative::ImageSize size, uint16_t maxValue,
                                                             int cellSize);
