// Filters over the disk of radius r (the offsets with dx * dx + dy * dy <=
// r * (r + 1)): smallest, largest, mean and median value. Each takes an
// ImageBuffer16 and returns a new one cropped by r on every side, so callers
// grow the source by r first (extendImageBorder) to keep its size. A source
// not larger than 2r in both directions, or a negative radius, gives an empty
// result. Source and result may be the same buffer.
#pragma once

#include "image/ImageBuffer16.h"

#include <cstdint>

namespace OstrelNative {

class ProgressIndicator;

// Smallest source pixel over the disk centred on source pixel (x + r, y + r).
void erode16(const ImageBuffer16& source, ImageBuffer16& result, int32_t radius);
// Largest source pixel over the disk centred on source pixel (x + r, y + r).
void dilate16(const ImageBuffer16& source, ImageBuffer16& result, int32_t radius);

// The same as growing a width x height source by r with extendImageBorder and
// eroding or dilating it, without the grown copy: the result has the
// source's size. Result rows must not overlap source rows.
void erodeRepeatingEdges(const uint16_t* source, int32_t sourceStride, int32_t width, int32_t height,
                         uint16_t* result, int32_t resultStride, int32_t radius);
void dilateRepeatingEdges(const uint16_t* source, int32_t sourceStride, int32_t width, int32_t height,
                          uint16_t* result, int32_t resultStride, int32_t radius);

// Disk sum times 1 / pixel count, truncated.
void meanFilterDisk(const ImageBuffer16& source, ImageBuffer16& result, int32_t radius);

// The (count + 1) / 2-th smallest disk pixel. With a progress indicator it
// reports the fraction of rows done every 200 rows and asks for a cancel; a
// cancelled filter empties the result and returns false. True otherwise.
bool medianFilterDisk(const ImageBuffer16& source, ImageBuffer16& result, int32_t radius,
                      ProgressIndicator* progress = nullptr);

} // namespace OstrelNative
