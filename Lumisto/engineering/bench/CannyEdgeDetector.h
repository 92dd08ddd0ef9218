// An edge detector of the Canny kind for 8-bit images, as plain functions
// over flat row-major buffers: Gaussian smoothing, differences, optional
// gradient directions written to a raw file, gradient magnitude, non-maximum
// suppression and hysteresis with thresholds taken from the magnitude
// histogram. Edge maps hold 0 on edges and 255 elsewhere.
//
// Failures (memory, an unwritable direction file) throw
// OstrelNative::Exception with a fixed text; nothing ends the program.
#pragma once

#include <cstdint>
#include <vector>

namespace Canny {

// Normalised kernel of 1 + 2 ceil(2.5 sigma) values.
std::vector<float> buildGaussianKernel(float sigma);
// Separable smoothing, renormalised at the borders, scaled by 90.
std::vector<int16_t> smoothGaussian(const uint8_t* image, int rows, int cols, float sigma);
void differentiateXY(const std::vector<int16_t>& smoothed, int rows, int cols, std::vector<int16_t>& dx,
                     std::vector<int16_t>& dy);
// Radians in [0, 2 pi); xSign 1 negates dx, ySign -1 negates dy.
std::vector<float> gradientDirections(const std::vector<int16_t>& dx, const std::vector<int16_t>& dy, int xSign,
                                      int ySign);
std::vector<int16_t> gradientMagnitude(const std::vector<int16_t>& dx, const std::vector<int16_t>& dy);
// 0 on the border, 128 for a candidate edge, 255 for none.
std::vector<uint8_t> suppressNonMaxima(const std::vector<int16_t>& magnitude, const std::vector<int16_t>& dx,
                                       const std::vector<int16_t>& dy, int rows, int cols);
std::vector<uint8_t> traceHysteresis(const std::vector<int16_t>& magnitude, const std::vector<uint8_t>& suppressed,
                                     int rows, int cols, float lowRatio, float highRatio);

} // namespace Canny

// The whole detector. edgeMap receives rows x cols bytes; with a direction
// file name the directions go there as rows x cols little-endian floats.
void detectCannyEdges(const uint8_t* image, int rows, int cols, float sigma, float lowRatio, float highRatio,
                      std::vector<uint8_t>& edgeMap, const char* directionFileName);
